#pragma once
// The interface's face of the environment lists (common/env_list.h): QProcess takes the
// environment as a QStringList, so these work on one and leave the rules of which entry
// counts and how a settings file is merged to the shared code.
#include <QString>
#include <QStringList>

#include <functional>

// Merges every assignment of the settings file at path into list, in file order, through
// upsert_env. A missing or unreadable file changes nothing. When keyAllowed is given, keys it
// refuses are skipped and, when refused is given, listed there.
void load_env_file(QStringList &list, const QString &path,
                   const std::function<bool(const QString &key)> &keyAllowed = {}, QStringList *refused = nullptr);

// The text after "key=" of the first entry for key; an empty string when there is none.
QString get_env_value(const QStringList &list, const QString &key);

// The first entry for key becomes "key=value" in place; without one it is appended.
void upsert_env(QStringList &list, const QString &key, const QString &value);

// "1", "true", "yes" or "on", trimmed and in any case.
bool env_truthy(const QString &text);

// Keys a shared settings file may put into the backend's environment: those of
// corvid::is_backend_settings_key, and the interface's own switches that td_debug.env holds
// beside them (UI_DEBUG, UI_DISABLE_BUBBLES), so they are not reported as refused.
bool settings_key_allowed_for_backend(const QString &key);
