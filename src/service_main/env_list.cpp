/*
 * Builds and edits the backend child's environment as KEY=VALUE strings. Entries match by the
 * exact key before the first '='. upsert_env replaces the first match in place or appends.
 * load_env_file merges the allowed keys of a settings file on top of a list such as the copy of
 * this process's environment from current_process_env.
 */
#include "service_main/env_list.h"

#include <cstdlib>

#include "common/backend_settings_keys.h"
#include "common/settings_file.h"

extern char **environ;

namespace corvid::service {

namespace {
bool entry_has_key(std::string_view entry, std::string_view key) {
    // The '=' must follow the key directly, so key "PATH" matches neither "PATHX=1" nor a bare
    // "PATH" entry.
    return entry.size() > key.size() && entry.compare(0, key.size(), key) == 0 && entry[key.size()] == '=';
}
}  // namespace

void upsert_env(EnvList &env, std::string_view key, std::string_view value) {
    std::string text = std::string(key) + "=" + std::string(value);
    for (auto &entry : env) {
        if (entry_has_key(entry, key)) {
            // Only the first match is replaced, keeping its position; later entries for the same
            // key stay as they are.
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

void load_env_file(EnvList &env, const std::string &path, std::vector<std::string> *refused) {
    for (const auto &entry : read_settings_file(path)) {
        if (!is_backend_settings_key(entry.key)) {
            if (refused) refused->push_back(entry.key);
            continue;
        }
        upsert_env(env, entry.key, entry.value);
    }
}

size_t backend_stack_limit_kb(std::string_view text) {
    text = trim_blanks(text);
    // Texts over nine digits are refused before the loop, so value cannot overflow; " 64 " gives
    // 128, "256" gives 256, and "0" or "12k" gives 192.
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
    // environ ends with a null pointer; the check on e also covers a null environ.
    for (char **e = environ; e && *e; ++e) env.emplace_back(*e);
    return env;
}

}  // namespace corvid::service
