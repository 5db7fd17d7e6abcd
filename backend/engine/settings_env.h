// Reading the backend's environment and its settings files.
//
// Settings files hold KEY=VALUE lines ('#' comments, key and value trimmed, later
// lines win). They live in the shared project folder, which other applications
// can write, so only the credential and login keys listed in
// settings_file_key_allowed() are taken from them; anything else (library
// search paths, folders, the events file) is ignored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The variable's value, or `def` when unset; a set but empty variable gives "".
std::string get_env(const char* name, const std::string& def);

// Unset or empty: `def`. Otherwise the whole value must be one base-10 integer
// (leading blanks and a sign allowed); anything else writes
// "Invalid int value for NAME: 'VALUE'" to standard error and gives `def`.
std::int64_t get_env_i64(const char* name, std::int64_t def);

// True for the keys a settings file may set.
bool settings_file_key_allowed(std::string_view key);

// Applies one settings file to the process environment; a missing file is
// skipped silently. Returns the number of variables set.
int load_env_file_into_process(const std::string& path);

// Maps a device path ("/accounts/1000/...") into this machine's stand-in tree:
// $CORVID_DEVICE_ROOT + path, where the root defaults to the "device" folder
// beside the application data folder (<program_dir>/../../device).
std::string map_device_path(const std::string& device_path, const std::string& program_dir);

// The shared project folder of the settings files, mapped.
std::string settings_folder(const std::string& program_dir);
