#pragma once
// The backend child's environment as an ordered list of KEY=VALUE texts: the first entry
// for a key is the one that counts.
#include <string>
#include <string_view>
#include <vector>

namespace corvid::service {

using EnvList = std::vector<std::string>;

void upsert_env(EnvList &env, std::string_view key, std::string_view value);
std::string get_env_value(const EnvList &env, std::string_view key);
bool has_env_key(const EnvList &env, std::string_view key);

// Merges the settings file at path into env (keys corvid::is_backend_settings_key allows only). Refused keys are
// appended to *refused when given. Missing files change nothing.
void load_env_file(EnvList &env, const std::string &path, std::vector<std::string> *refused = nullptr);

// The stack limit in KB for WIREHOST_STACK_KB: not a number or below 1 gives 192, 1 to 127
// gives 128, otherwise the value.
size_t backend_stack_limit_kb(std::string_view text);

EnvList current_process_env();

}  // namespace corvid::service
