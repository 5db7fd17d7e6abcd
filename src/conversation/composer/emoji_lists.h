#pragma once
// The emoji panel's four built-in lists.
#include <QString>
#include <QStringList>

// The kind trimmed and lower-cased: "animals", "food" and "symbols" pick their list, anything
// else the smileys. Entries with a variation selector keep it.
QStringList emoji_list_for_kind(const QString &kind);
