/*
 * Keeps environment lists as "KEY=value" strings. It merges a parsed settings file into the list
 * through a key filter, looks up and replaces-or-appends entries by key, and tests values for
 * truthiness.
 */
#include "env_list.h"

#include "common/backend_settings_keys.h"
#include "common/settings_file.h"

#include <QFile>

// A file that can't be opened leaves the list untouched. A null keyAllowed admits every key, and
// refused keys are collected only when refused is given. A key repeated in the file ends with its
// last value.
void load_env_file(QStringList &list, const QString &path, const std::function<bool(const QString &key)> &keyAllowed,
                   QStringList *refused) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return;
    const QByteArray text = file.readAll();
    for (const corvid::SettingsEntry &entry :
         corvid::parse_settings_text(std::string_view(text.constData(), static_cast<size_t>(text.size())))) {
        const QString key = QString::fromStdString(entry.key);
        if (keyAllowed && !keyAllowed(key)) {
            if (refused) refused->append(key);
            continue;
        }
        upsert_env(list, key, QString::fromStdString(entry.value));
    }
}

QString get_env_value(const QStringList &list, const QString &key) {
    // Matching on "KEY=" keeps "FOO" from matching an entry "FOOBAR=1". The first matching entry
    // wins.
    const QString prefix = key + QLatin1Char('=');
    for (const QString &entry : list)
        if (entry.startsWith(prefix)) return entry.mid(prefix.size());
    return QString();
}

void upsert_env(QStringList &list, const QString &key, const QString &value) {
    const QString prefix = key + QLatin1Char('=');
    // Only the first match is replaced, so duplicates already in the list stay as they were.
    for (QString &entry : list) {
        if (entry.startsWith(prefix)) {
            entry = prefix + value;
            return;
        }
    }
    list.append(prefix + value);
}

bool env_truthy(const QString &text) {
    // Case and surrounding spaces are ignored: " Yes " is true, while "2" and "" are false.
    const QString word = text.trimmed().toLower();
    return word == QLatin1String("1") || word == QLatin1String("true") || word == QLatin1String("yes") ||
           word == QLatin1String("on");
}

bool settings_key_allowed_for_backend(const QString &key) {
    // Two interface keys are admitted by name. Every other key must pass the backend-settings key
    // check.
    if (key == QLatin1String("UI_DEBUG") || key == QLatin1String("UI_DISABLE_BUBBLES")) return true;
    const QByteArray utf8 = key.toUtf8();
    return corvid::is_backend_settings_key(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}
