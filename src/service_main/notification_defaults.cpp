/*
 * Applies the platform's notification defaults when the data folder's marker records an older
 * version, or none. The marker is written only after a successful apply. The settings then in
 * force are logged; an up-to-date marker returns before any logging.
 */
#include "service_main/notification_defaults.h"

#include <bb/platform/NotificationApplicationSettings>
#include <bb/platform/NotificationDefaultApplicationSettings>

#include "service_main/notif_defaults_marker.h"
#include "service_main/service_log.h"

namespace corvid::service {

void apply_notification_defaults_once(const QString &dataDir) {
    const std::string marker = (dataDir + QLatin1Char('/') + QLatin1String(kNotificationDefaultsMarker)).toStdString();
    // A missing or unreadable marker reads as 0, which is below every version, so the defaults are
    // applied.
    if (read_notification_defaults_version(marker) >= kNotificationDefaultsVersion) return;
    using namespace bb::platform;
    NotificationDefaultApplicationSettings defaults;
    defaults.setSound(NotificationPolicy::Allow);
    defaults.setVibrate(NotificationPolicy::Allow);
    defaults.setLed(NotificationPolicy::Allow);
    defaults.setPreview(NotificationPriorityPolicy::Allow);
    defaults.setVibrateCount(1);
    const int err = int(defaults.apply());
    service_log("notif_defaults apply err=%d", err);
    // A failed apply leaves the marker as it was, so the next start tries again.
    if (err == 0) write_notification_defaults_marker(marker);
    const NotificationApplicationSettings s;
    service_log("notif_settings alerts=%d sound=%d vibrate=%d led=%d preview=%d", s.alertsEnabled() ? 1 : 0,
                int(s.sound()), int(s.vibrate()), int(s.led()), int(s.preview()));
}

}  // namespace corvid::service
