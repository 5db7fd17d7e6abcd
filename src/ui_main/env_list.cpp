#include "env_list.h"

#include "common/settings_file.h"

#include <QFile>

void load_env_file(QStringList &list, const QString &path,
                   const std::function<bool(const QString &key)> &keyAllowed, QStringList *refused) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return;
    const QByteArray text = file.readAll();
    for (const corvid::SettingsEntry &entry : corvid::parse_settings_text(
             std::string_view(text.constData(), static_cast<size_t>(text.size())))) {
        const QString key = QString::fromStdString(entry.key);
        if (keyAllowed && !keyAllowed(key)) {
            if (refused) refused->append(key);
            continue;
        }
        upsert_env(list, key, QString::fromStdString(entry.value));
    }
}

QString get_env_value(const QStringList &list, const QString &key) {
    const QString prefix = key + QLatin1Char('=');
    for (const QString &entry : list)
        if (entry.startsWith(prefix)) return entry.mid(prefix.size());
    return QString();
}

void upsert_env(QStringList &list, const QString &key, const QString &value) {
    const QString prefix = key + QLatin1Char('=');
    for (QString &entry : list) {
        if (entry.startsWith(prefix)) {
            entry = prefix + value;
            return;
        }
    }
    list.append(prefix + value);
}

bool env_truthy(const QString &text) {
    const QString word = text.trimmed().toLower();
    return word == QLatin1String("1") || word == QLatin1String("true") || word == QLatin1String("yes") ||
           word == QLatin1String("on");
}

bool settings_key_allowed_for_backend(const QString &key) {
    static const char *const kAllowed[] = {
        "TG_API_ID", "TG_API_HASH", "TG_PHONE_NUMBER", "TG_AUTO_SEND_PHONE", "TG_USE_TEST_DC",
        "TD_USE_FILE_DATABASE", "TD_USE_CHAT_INFO_DATABASE", "TD_USE_MESSAGE_DATABASE", "TD_USE_SECRET_CHATS",
        "TD_AUTO_SET_PARAMS", "TD_MMAP_LARGE_THRESHOLD", "TD_MMAP_LARGE_ALLOC", "TD_RAISE_RLIMIT",
        "ZUVOV_LOG_VERBOSITY", "WIREHOST_MODE", "WIREHOST_STACK_KB", "BACKEND_LOG_STDERR", "LOG_TO_SHARED",
        "NIMBO_FORCE_RELAY", "NIMBO_CALL_LIBRARY_VERSIONS", "NIMBO_CALL_MIN_LAYER", "NIMBO_CALL_MAX_LAYER",
        "UI_DEBUG", "UI_DISABLE_BUBBLES",
    };
    for (const char *allowed : kAllowed)
        if (key == QLatin1String(allowed)) return true;
    return false;
}
