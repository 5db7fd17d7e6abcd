/*
 * Qt-side wrappers around the shared environment-list code. Each call converts the QStringList to
 * corvid::EnvList, lets the shared functions do the work, and converts back where the list
 * changes. env_truthy and settings_key_allowed_for_backend are small standalone tests that sit
 * beside them.
 */
#include "ui_kit/env_list.h"

#include "common/backend_settings_keys.h"
#include "common/env_list.h"
#include "common/settings_file.h"

#include <QFile>

namespace {

// The entries are decoded text (QProcessEnvironment decodes the system's environment), so the
// round trip through UTF-8 gives each entry back unchanged.
corvid::EnvList to_env_list(const QStringList &list) {
    corvid::EnvList env;
    env.reserve(static_cast<size_t>(list.size()));
    // toStdString encodes the text as UTF-8, and fromStdString below decodes it again.
    for (const QString &entry : list) env.push_back(entry.toStdString());
    return env;
}

QStringList to_string_list(const corvid::EnvList &env) {
    QStringList list;
    list.reserve(static_cast<int>(env.size()));
    for (const std::string &entry : env) list.append(QString::fromStdString(entry));
    return list;
}

}  // namespace

void load_env_file(QStringList &list, const QString &path, const std::function<bool(const QString &key)> &keyAllowed,
                   QStringList *refused) {
    QFile file(path);
    // Text mode turns CR LF into LF before the shared parser sees the text.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return;
    const QByteArray text = file.readAll();
    corvid::EnvKeyFilter filter;
    // Without keyAllowed the filter stays empty and is passed on that way. The lambda holds
    // keyAllowed by reference, which is valid because the filter is used only within this call.
    if (keyAllowed)
        filter = [&keyAllowed](std::string_view key) {
            return keyAllowed(QString::fromUtf8(key.data(), static_cast<int>(key.size())));
        };
    std::vector<std::string> refusedKeys;
    corvid::EnvList env = to_env_list(list);
    corvid::merge_settings_entries(
        env, corvid::parse_settings_text(std::string_view(text.constData(), static_cast<size_t>(text.size()))), filter,
        &refusedKeys);
    // The list is replaced as a whole with the merged result, so entries that were already present
    // keep their positions.
    list = to_string_list(env);
    if (refused)
        for (const std::string &key : refusedKeys) refused->append(QString::fromStdString(key));
}

QString get_env_value(const QStringList &list, const QString &key) {
    const corvid::EnvList env = to_env_list(list);
    const std::string name = key.toStdString();
    // The key is checked first, so a missing key gives a null QString rather than whatever
    // get_env_value returns for it.
    if (!corvid::has_env_key(env, name)) return QString();
    return QString::fromStdString(corvid::get_env_value(env, name));
}

void upsert_env(QStringList &list, const QString &key, const QString &value) {
    corvid::EnvList env = to_env_list(list);
    corvid::upsert_env(env, key.toStdString(), value.toStdString());
    list = to_string_list(env);
}

bool env_truthy(const QString &text) {
    // Surrounding blanks and letter case are ignored, so " Yes " counts as true. Any other word,
    // including "0" or an empty string, counts as false.
    const QString word = text.trimmed().toLower();
    return word == QLatin1String("1") || word == QLatin1String("true") || word == QLatin1String("yes") ||
           word == QLatin1String("on");
}

bool settings_key_allowed_for_backend(const QString &key) {
    // The two interface switches are accepted before the shared test, which checks the UTF-8 form
    // of the key.
    if (key == QLatin1String("UI_DEBUG") || key == QLatin1String("UI_DISABLE_BUBBLES")) return true;
    const QByteArray utf8 = key.toUtf8();
    return corvid::is_backend_settings_key(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}
