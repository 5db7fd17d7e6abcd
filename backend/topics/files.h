// File downloads: "download" fetches a file in the background, "downloadp" also
// reports its progress ("file_progress", throttled per file). Only files asked
// for produce a "file" event, one per completion, carrying the local path. A file
// already reported complete whose path still holds a file is answered at once,
// without another downloadFile. A download the library refuses or gives up (an
// error, a full disk, a download that stops short) ends with one "file_failed"
// event, so the interface stops waiting; it is not tried again here.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "command_args.h"
#include "files_state.h"
#include "topic_state.h"

struct TopicHooks;

// What the files' functions hold of the engine state: its own part writable, the others
// read-only (topic_state.h).
using FilesView = TopicState<Downloads>;

// Throttle of "file_progress": at most one event per kProgressMinGapMs while the
// percent changes, one per kProgressIdleGapMs otherwise.
constexpr std::int64_t kProgressMinGapMs = 250;
constexpr std::int64_t kProgressIdleGapMs = 1000;

// True when the file's "local" object says the download is complete.
bool is_file_download_completed(const std::string& json);
// The local path inside the file's "local" object, "" when absent.
std::string extract_file_local_path(const std::string& json);

void emit_file_event(std::int64_t id, const std::string& path);
// The end of a download that will not complete: "code" and "message" of the library's
// error, none (code -1, no message) when the library stopped it without one.
void emit_file_failed_event(std::int64_t id, std::int64_t code, const std::string& message);

void run_download(FilesView st, const ArgsOf<Command::Download>& args);
inline constexpr auto cmd_download = &read_then_run<Command::Download, run_download>;
void run_downloadp(FilesView st, const ArgsOf<Command::DownloadP>& args);
inline constexpr auto cmd_downloadp = &read_then_run<Command::DownloadP, run_downloadp>;

void handle_download_answer(FilesView st, const std::string& json, const std::string& tag);
// An error answer to downloadFile: reported as every unhandled error is, and the download ends.
void handle_download_error(FilesView st, const std::string& json, const std::string& tag);
// An updateFile read at monotonic time `now_ms`.
void handle_update_file_at(FilesView st, const std::string& json, std::int64_t now_ms);
void handle_update_file(FilesView st, const std::string& json, const std::string& tag);

void install_file_hooks(TopicHooks& hooks);
