#pragma once
// The one rule for which keys the shared settings files (tg_api.env, tg_login.env,
// td_debug.env) may set in the backend's environment: the backend's own switches and
// credentials. Folders, files (the events file among them), the library search path and
// anything else are refused, so a file in the shared folder, which other applications can
// write, cannot point the backend at other files or load other code.
#include <string_view>

namespace corvid {

bool is_backend_settings_key(std::string_view key);

}  // namespace corvid
