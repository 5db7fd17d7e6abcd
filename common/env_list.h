#pragma once
// Environment lists: ordered "KEY=VALUE" texts, the form in which a child process gets its
// environment. The first entry for a key is the one that counts. The shared settings files
// (KEY=VALUE lines, "#" comments) are merged into such a list when a backend is started.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/settings_file.h"

namespace corvid {

using EnvList = std::vector<std::string>;

// The first entry for key becomes "key=value" in place; without one it is appended.
void upsert_env(EnvList &env, std::string_view key, std::string_view value);

// The text after "key=" of the first entry for key; empty when there is none.
std::string get_env_value(const EnvList &env, std::string_view key);

bool has_env_key(const EnvList &env, std::string_view key);

using EnvKeyFilter = std::function<bool(std::string_view key)>;

// Merges entries into env in their order through upsert_env. When keyAllowed is given, keys
// it refuses are skipped and, when refused is given, appended there.
void merge_settings_entries(EnvList &env, const std::vector<SettingsEntry> &entries, const EnvKeyFilter &keyAllowed,
                            std::vector<std::string> *refused = nullptr);

// The same for the settings file at path; a missing or unreadable file changes nothing.
void load_env_file(EnvList &env, const std::string &path, const EnvKeyFilter &keyAllowed,
                   std::vector<std::string> *refused = nullptr);

// This process's environment, in the order the system keeps it.
EnvList current_process_env();

}  // namespace corvid
