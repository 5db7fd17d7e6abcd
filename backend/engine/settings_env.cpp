/*
 * Reads environment variables with defaults and loads the allowed keys of a KEY=VALUE settings
 * file into the process environment with setenv. It also maps device paths under a root taken from
 * CORVID_DEVICE_ROOT or derived from the program folder; settings_folder passes the shared
 * settings folder through that mapping.
 */
#include "settings_env.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "common/shared_settings.h"
#include "json_text.h"

std::string get_env(const char* name, const std::string& def) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : def;
}

std::int64_t get_env_i64(const char* name, std::int64_t def) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') return def;
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(v, &end, 10);
    // Rejects overflow (errno set), a value with no digits and trailing text such as "12x" or "12
    // ", since end must reach the terminator.
    if (errno != 0 || end == v || *end != '\0') {
        std::fprintf(stderr, "Invalid int value for %s: '%s'\n", name, v);
        std::fflush(stderr);
        return def;
    }
    return static_cast<std::int64_t>(value);
}

bool settings_file_key_allowed(std::string_view key) {
    for (std::string_view allowed :
         {"TG_API_ID", "TG_API_HASH", "TG_USE_TEST_DC", "TG_AUTO_SEND_PHONE", "TG_PHONE_NUMBER"}) {
        if (key == allowed) return true;
    }
    return false;
}

int load_env_file_into_process(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return 0;
    int applied = 0;
    std::string raw;
    while (std::getline(in, raw)) {
        std::string line = trim(raw);
        if (line.empty() || line[0] == '#') continue;
        std::size_t eq = line.find('=');
        // Only the first '=' splits, so a value may itself contain '='; a line starting with '='
        // has no key and is skipped.
        if (eq == std::string::npos || eq == 0) continue;
        std::string key = trim(std::string_view(line).substr(0, eq));
        std::string value = trim(std::string_view(line).substr(eq + 1));
        if (key.empty() || !settings_file_key_allowed(key)) continue;
        // Overwrite flag 1 makes a later line for the same key win; applied counts every
        // successful set, repeated keys included.
        if (::setenv(key.c_str(), value.c_str(), 1) == 0) ++applied;
    }
    return applied;
}

std::string map_device_path(const std::string& device_path, const std::string& program_dir) {
    std::string root = get_env("CORVID_DEVICE_ROOT", "");
    if (root.empty()) root = program_dir + "/../../device";
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    // A relative path gets a slash inserted: "a" gives root + "/a", while "/x" gives root + "/x".
    if (device_path.empty() || device_path[0] != '/') return root + "/" + device_path;
    return root + device_path;
}

std::string settings_folder(const std::string& program_dir) {
    return map_device_path(corvid::kSharedSettingsFolder, program_dir);
}
