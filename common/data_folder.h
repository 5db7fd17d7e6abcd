#pragma once
// The names of what lives in the application data folder ("../../data" from the programs,
// app_paths.h), spelled once for the three programs. Paths are the data folder, a "/" and
// the name; the names with a "/" are folders below it.
namespace corvid::data_folder {

// Written by the backend (given to it by its starter).
inline constexpr char kEventsFile[] = "backend_events.jsonl";
inline constexpr char kDatabaseDir[] = "zuvov-db";
inline constexpr char kFilesDir[] = "cache/zuvov-files";
inline constexpr char kBackendLog[] = "zuvov.log";
// The interface's.
inline constexpr char kUiRunningMarker[] = "ui_running.txt";
inline constexpr char kUiAliveMarker[] = "ui_alive.txt";
inline constexpr char kUiDebugLog[] = "ui_debug.log";
inline constexpr char kThemeSetting[] = "ui_theme.txt";
inline constexpr char kScaleSetting[] = "ui_scale.txt";
inline constexpr char kProxyListCache[] = "public_mtproto_proxies.txt";
inline constexpr char kAvatarCacheDir[] = "avatar-cache";
inline constexpr char kUiCacheDir[] = "ui-cache";
inline constexpr char kVoiceOutDir[] = "cache/voice-out";
inline constexpr char kVideoNotesDir[] = "cache/video-notes";
// The service's.
inline constexpr char kHubOpenRequest[] = "hub_open.env";
inline constexpr char kRelayCursor[] = "herald_since.txt";
inline constexpr char kServiceBackendOut[] = "wirehost_service.out";
inline constexpr char kServiceBackendErr[] = "wirehost_service.err";

}  // namespace corvid::data_folder
