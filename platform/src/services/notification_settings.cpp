/*
 * Saves and loads the default notification settings as compact JSON in the data directory. apply
 * writes the sound, vibrate, LED, preview and vibrate-count values atomically, traces them with
 * the outcome, and maps failure to Unknown. The NotificationApplicationSettings constructor reads
 * the file back. If the file can't be opened it returns early and leaves its members untouched.
 */
#include <bb/platform/NotificationDefaultApplicationSettings.h>

#include "corvid/platform/paths.h"
#include "corvid/platform/trace.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace bb::platform {

namespace {

QString settingsPath() { return corvid::platform::dataDir() + QStringLiteral("/notification_settings.json"); }

}  // namespace

NotificationSettingsError::Type NotificationDefaultApplicationSettings::apply() const {
    const QJsonObject o{{"sound", int(m_sound)},
                        {"vibrate", int(m_vibrate)},
                        {"led", int(m_led)},
                        {"preview", int(m_preview)},
                        {"vibrate_count", m_vibrateCount}};
    QDir().mkpath(corvid::platform::dataDir());
    QSaveFile f(settingsPath());
    const bool ok =
        f.open(QIODevice::WriteOnly) && f.write(QJsonDocument(o).toJson(QJsonDocument::Compact)) > 0 && f.commit();
    QJsonObject line = o;
    line.insert(QStringLiteral("ok"), ok);
    corvid::platform::trace(QStringLiteral("notification_settings_apply"), line);
    return ok ? NotificationSettingsError::None : NotificationSettingsError::Unknown;
}

NotificationApplicationSettings::NotificationApplicationSettings() {
    QFile f(settingsPath());
    if (!f.open(QIODevice::ReadOnly)) return;
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    auto policy = [&o](const char* key) {
        const int v = o.value(QLatin1String(key)).toInt(0);
        // A missing key reads as 0, and an out-of-range value such as 5 falls back to Default.
        return v >= 0 && v <= 2 ? NotificationPolicy::Type(v) : NotificationPolicy::Default;
    };
    m_sound = policy("sound");
    m_vibrate = policy("vibrate");
    m_led = policy("led");
    // Preview is checked against 0 to 3 because its policy type has one more value than the
    // others.
    const int preview = o.value(QStringLiteral("preview")).toInt(0);
    m_preview =
        preview >= 0 && preview <= 3 ? NotificationPriorityPolicy::Type(preview) : NotificationPriorityPolicy::Default;
}

}  // namespace bb::platform
