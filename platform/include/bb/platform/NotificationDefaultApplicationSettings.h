#pragma once
// The application's default notification settings (sound, vibration, LED,
// preview) and reading back what is in force. Applied settings are kept in
// "notification_settings.json" in the data folder.

#include <QObject>

namespace bb::platform {

class NotificationPolicy {
    Q_GADGET
public:
    enum Type { Default = 0, Allow = 1, Deny = 2 };
    Q_ENUM(Type)
};

class NotificationPriorityPolicy {
    Q_GADGET
public:
    enum Type { Default = 0, Allow = 1, Deny = 2, Urgent = 3 };
    Q_ENUM(Type)
};

class NotificationSettingsError {
    Q_GADGET
public:
    enum Type { None = 0, Unknown = 1 };
    Q_ENUM(Type)
};

class NotificationDefaultApplicationSettings {
public:
    void setSound(NotificationPolicy::Type p) { m_sound = p; }
    void setVibrate(NotificationPolicy::Type p) { m_vibrate = p; }
    void setLed(NotificationPolicy::Type p) { m_led = p; }
    void setPreview(NotificationPriorityPolicy::Type p) { m_preview = p; }
    void setVibrateCount(int n) { m_vibrateCount = n; }
    NotificationSettingsError::Type apply() const;

private:
    NotificationPolicy::Type m_sound = NotificationPolicy::Default;
    NotificationPolicy::Type m_vibrate = NotificationPolicy::Default;
    NotificationPolicy::Type m_led = NotificationPolicy::Default;
    NotificationPriorityPolicy::Type m_preview = NotificationPriorityPolicy::Default;
    int m_vibrateCount = 0;
};

// What is in force now (the defaults once applied; Default before that).
class NotificationApplicationSettings {
public:
    NotificationApplicationSettings();
    bool alertsEnabled() const { return m_alerts; }
    NotificationPolicy::Type sound() const { return m_sound; }
    NotificationPolicy::Type vibrate() const { return m_vibrate; }
    NotificationPolicy::Type led() const { return m_led; }
    NotificationPriorityPolicy::Type preview() const { return m_preview; }

private:
    bool m_alerts = true;
    NotificationPolicy::Type m_sound = NotificationPolicy::Default;
    NotificationPolicy::Type m_vibrate = NotificationPolicy::Default;
    NotificationPolicy::Type m_led = NotificationPolicy::Default;
    NotificationPriorityPolicy::Type m_preview = NotificationPriorityPolicy::Default;
};

}  // namespace bb::platform
