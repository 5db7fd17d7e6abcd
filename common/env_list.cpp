/*
 * Implements the environment-list helpers as linear scans over "KEY=VALUE" texts, each keyed by
 * one prefix test, so lookups and replacements touch only the first entry for a key. Settings
 * reach a list through merge_settings_entries, which checks each key against the filter before
 * upserting it.
 */
#include "common/env_list.h"

extern char **environ;

namespace corvid {

namespace {
// Matches only when the key is followed directly by "="; for key PATH, "PATH=/bin" matches, while
// "PATHX=1" and a bare "PATH" do not.
bool entry_has_key(std::string_view entry, std::string_view key) {
    return entry.size() > key.size() && entry.compare(0, key.size(), key) == 0 && entry[key.size()] == '=';
}
}  // namespace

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

void merge_settings_entries(EnvList &env, const std::vector<SettingsEntry> &entries, const EnvKeyFilter &keyAllowed,
                            std::vector<std::string> *refused) {
    for (const auto &entry : entries) {
        if (keyAllowed && !keyAllowed(entry.key)) {
            if (refused) refused->push_back(entry.key);
            continue;
        }
        upsert_env(env, entry.key, entry.value);
    }
}

void load_env_file(EnvList &env, const std::string &path, const EnvKeyFilter &keyAllowed,
                   std::vector<std::string> *refused) {
    merge_settings_entries(env, read_settings_file(path), keyAllowed, refused);
}

EnvList current_process_env() {
    EnvList env;
    // Stops at environ's terminating null entry, and also handles a null environ itself.
    for (char **e = environ; e && *e; ++e) env.emplace_back(*e);
    return env;
}

}  // namespace corvid
