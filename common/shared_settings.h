#pragma once
// The shared project folder on the device: the settings files that corvid, corvid-service and
// wirehost read (tg_api.env, tg_login.env, td_debug.env) and the mirrored logs. Other
// applications can write it, so what is taken from it is filtered (backend_settings_keys.h).
namespace corvid {

// Device path of the folder; each program maps it under its device root.
constexpr const char *kSharedSettingsFolder = "/accounts/1000/shared/misc/larkfield";

// The settings files merged into a backend's environment, in this order (a later file wins).
constexpr const char *kBackendSettingsFiles[] = {"tg_api.env", "tg_login.env", "td_debug.env"};

// The file that also holds the interface's own switches (UI_DEBUG, UI_DISABLE_BUBBLES).
constexpr const char *kDebugSettingsFile = "td_debug.env";

}  // namespace corvid
