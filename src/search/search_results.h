#pragma once
// The values of the two searches, free of dialogs: the local title matches of a chat search,
// the result rows of the search events, and the dialog entries that a finished chat search or
// message search offers.
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

// At most this many entries are offered in one result dialog (and collected locally).
inline constexpr int kSearchDialogLimit = 80;

// The rows of the chat list whose trimmed title contains the query ignoring case, in list
// order, at most kSearchDialogLimit; rows without a chat id are skipped.
QList<QVariantMap> local_chat_matches(const QList<QVariantMap> &chatRows, const QString &query);

// A server result row of "search_chat": the keys with a usable value only.
QVariantMap server_chat_row(const QVariantMap &event);
// A message result row of "chat_search_item" (empty when the message id is below 1).
QVariantMap message_search_row(const QVariantMap &event);

struct ChatSearchEntries {
    QStringList labels;
    QVariantList rows;  // the chat rows, parallel to labels
};
// Local matches first, then server results in index order; a chat listed once, at its first
// place; at most kSearchDialogLimit. A label is the title, "Chat <id>" or "Chat".
ChatSearchEntries chat_search_entries(const QList<QVariantMap> &local, const QMap<int, QVariantMap> &server);

struct MessageSearchEntries {
    QStringList labels;
    QVariantList ids;  // message ids (qint64), parallel to labels
};
// Results in index order; a label is the text (or the content type) cut between whole
// characters to at most 80 UTF-16 units with "…" (display_cut.h), or "[message]".
MessageSearchEntries message_search_entries(const QMap<int, QVariantMap> &results);
