#include "service_main/env_list.h"

#include <cstdlib>

#include "common/settings_file.h"

extern char **environ;

namespace corvid::service {

namespace {
bool entry_has_key(std::string_view entry, std::string_view key) {
    return entry.size() > key.size() && entry.compare(0, key.size(), key) == 0 && entry[key.size()] == '=';
}
} // namespace

void upsert_env(EnvList &env, std::string_view key, std::string_view value) {
    std::string text = std::string(key) + "=" + std::string(value);
    for (auto &entry : env) {
        if (entry_has_key(entry, key)) {
            entry = std::move(text);
            return;
        }
    }
    env.push_back(std::move(text));
}

std::string get_env_value(const EnvList &env, std::string_view key) {
    for (const auto &entry : env)
        if (entry_has_key(entry, key)) return entry.substr(key.size() + 1);
    return {};
}

bool has_env_key(const EnvList &env, std::string_view key) {
    for (const auto &entry : env)
        if (entry_has_key(entry, key)) return true;
    return false;
}

bool is_settings_key_allowed_for_backend(std::string_view key) {
    static const char *const kAllowed[] = {
        "TG_API_ID", "TG_API_HASH", "TG_PHONE_NUMBER", "TG_AUTO_SEND_PHONE", "TG_USE_TEST_DC",
        "TD_USE_FILE_DATABASE", "TD_USE_CHAT_INFO_DATABASE", "TD_USE_MESSAGE_DATABASE", "TD_USE_SECRET_CHATS",
        "TD_AUTO_SET_PARAMS", "TD_MMAP_LARGE_THRESHOLD", "TD_MMAP_LARGE_ALLOC", "TD_RAISE_RLIMIT",
        "ZUVOV_LOG_VERBOSITY", "WIREHOST_MODE", "WIREHOST_STACK_KB", "BACKEND_LOG_STDERR", "LOG_TO_SHARED",
        "NIMBO_FORCE_RELAY", "NIMBO_CALL_LIBRARY_VERSIONS", "NIMBO_CALL_MIN_LAYER", "NIMBO_CALL_MAX_LAYER",
    };
    for (const char *allowed : kAllowed)
        if (key == allowed) return true;
    return false;
}

void load_env_file(EnvList &env, const std::string &path, std::vector<std::string> *refused) {
    for (const auto &entry : read_settings_file(path)) {
        if (!is_settings_key_allowed_for_backend(entry.key)) {
            if (refused) refused->push_back(entry.key);
            continue;
        }
        upsert_env(env, entry.key, entry.value);
    }
}

size_t backend_stack_limit_kb(std::string_view text) {
    text = trim_blanks(text);
    if (text.empty() || text.size() > 9) return 192;
    size_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 192;
        value = value * 10 + static_cast<size_t>(c - '0');
    }
    if (value < 1) return 192;
    if (value < 128) return 128;
    return value;
}

EnvList current_process_env() {
    EnvList env;
    for (char **e = environ; e && *e; ++e) env.emplace_back(*e);
    return env;
}

} // namespace corvid::service
