#pragma once
// "service_notif_defaults_applied.txt" records which version of the notification defaults
// was applied, so they are applied once per version and the user's own settings stay.
#include <string>
#include <string_view>

namespace corvid::service {

constexpr int kNotificationDefaultsVersion = 2;
constexpr const char *kNotificationDefaultsMarker = "service_notif_defaults_applied.txt";

// First line trimmed: "v<n>" gives n (negative or unparsable: 0), "ok" gives 1, else 0.
int notification_defaults_version(std::string_view fileText);

// 0 when the file is missing or unreadable.
int read_notification_defaults_version(const std::string &path);

bool write_notification_defaults_marker(const std::string &path);

}  // namespace corvid::service
