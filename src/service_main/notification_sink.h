#pragma once
// What the service needs of the platform's notification service: post and remove Hub
// entries by key, and apply and read back the application's notification settings.
#include <QString>

namespace corvid::service {

struct HubPost {
    QString key;
    int type = 0;
    QString title;
    QString body;          // plain text
    qint64 timestampSec = 0;
    QString invokeTarget;
    QString invokeAction;
    QString invokeUri;
};

struct NotificationDefaults {
    int soundPolicy = 1;
    int vibratePolicy = 1;
    int ledPolicy = 1;
    int previewPolicy = 1;
    int vibrateCount = 1;
};

struct NotificationSettingsView {
    int alertsEnabled = 0;
    int sound = 0;
    int vibrate = 0;
    int led = 0;
    int preview = 0;
};

class NotificationSink {
public:
    virtual ~NotificationSink() = default;
    virtual int post(const HubPost &post) = 0; // 0 on success, else the platform's error code
    virtual void remove(const QString &key) = 0;
    virtual int applyDefaults(const NotificationDefaults &defaults) = 0;
    virtual NotificationSettingsView readSettings() = 0;
};

} // namespace corvid::service
