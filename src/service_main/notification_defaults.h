#pragma once
// The notification settings the service gives the application once per defaults version
// (sound, vibration, LED and preview allowed), leaving the user's own choices alone after that.
#include <QString>

namespace corvid::service {

// Applies the defaults unless the marker in the data folder records this version, and logs the
// settings in force.
void apply_notification_defaults_once(const QString &dataDir);

}  // namespace corvid::service
