#pragma once
// Notification sink that records each Hub post, removal and settings change as one JSON line
// in the platform trace file (CORVID_PLATFORM_TRACE): "kind", "ts", "pid", then the fields.
// Stands in until the platform layer's own notification classes are linked here; settings
// applied are kept in "notification_settings.json" of the data folder so a read-back sees them.
#include <QString>

#include "service_main/notification_sink.h"

namespace corvid::service {

class TraceNotificationSink : public NotificationSink {
public:
    TraceNotificationSink(QString tracePath, QString settingsPath);
    int post(const HubPost &post) override;
    void remove(const QString &key) override;
    int applyDefaults(const NotificationDefaults &defaults) override;
    NotificationSettingsView readSettings() override;

private:
    QString tracePath;
    QString settingsPath;
};

} // namespace corvid::service
