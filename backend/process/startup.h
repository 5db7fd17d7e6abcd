// Process start-up, shutdown and exit codes of wirehost.
//
// Exit codes: 0 after "quit" or ZUVov's closed state; 2 no API credentials;
// 3 ZUVov not loadable; 9 database folder locked (or unusable); 42 out of
// memory, 43 another exception, 44 any other thrown value (run_main_guarded);
// 45 terminate and 128 + N after fatal signal N (crash_handlers).
#pragma once

#include <cstdint>
#include <string>

#include "host_binding.h"
#include "mono_clock.h"
#include "startup_settings.h"

constexpr int kExitOk = 0;
constexpr int kExitMissingCredentials = 2;
constexpr int kExitZuvovNotLoadable = 3;
constexpr int kExitDatabaseLocked = 9;
constexpr int kExitOutOfMemory = 42;
constexpr int kExitException = 43;
constexpr int kExitUnknownException = 44;
constexpr int kExitTerminate = 45;

void set_fd_nonblocking(int fd);

// Creates the last component of `path` (mode 0777 less the umask); reports
// failures other than EEXIST on standard error.
void mkdir_if_missing(const std::string& path);

// The folder of the running executable (its real path, so neither argv[0] nor
// the working folder decides which libraries are loaded); "" when unknown.
std::string resolve_program_dir();

// "<folder of events file>/ui_running.txt", or "" when the path has no folder
// part after its first character.
std::string ui_running_marker_path_for(const std::string& events_path);

// Takes the whole-file write lock on <db_dir>/wirehost.lock without waiting.
// Returns the open descriptor, or -1 after logging why.
int acquire_db_lock(const std::string& db_dir);

// Start-up, the command loop and shutdown; returns the exit code.
int main_impl(int argc, char** argv);

// Runs `body` and turns what escapes it into the exit codes 42, 43 and 44.
int run_main_guarded(int (*body)(int, char**), int argc, char** argv);
