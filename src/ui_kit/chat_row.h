#pragma once
// Readers and small texts of one chat row (`ChatRow`): its sort keys, the preview line
// kept in "last_text" and the letter shown on a chat without an avatar picture.
#include <QString>
#include <QVariantMap>

namespace chatkey {
// Keys of the chat row beyond the shared row keys.
inline const QString pinned = QStringLiteral("pinned");
inline const QString lastOutgoing = QStringLiteral("last_outgoing");
}  // namespace chatkey

// "order", "last_date" (negative counts as 0) and "id" as 64-bit integers; a missing key or
// text that is not a decimal number gives 0.
qint64 chat_row_order(const QVariantMap &row);
qint64 chat_row_last_date(const QVariantMap &row);
qint64 chat_row_id(const QVariantMap &row);

// True when row a belongs above row b: the greater order first; equal non-zero orders by
// the greater id; both orders 0 by the later last date, then the greater id. A strict total
// order over distinct chats.
bool chat_row_precedes(const QVariantMap &a, const QVariantMap &b);

// The preview of a message that someone else wrote: line breaks and tabs become blanks, and
// control and direction characters go (a bell drawn as a box; "evil<U+202E>gnp.exe" read as
// "evilexe.png", a program passing for a picture). Above 240 UTF-16 units the text is cut
// between two characters as a reader sees them (display_cut.h) and "..." added.
QString chat_list_preview_text(const QString &text);

// The text on one line, as the row's title and preview labels show it: CR LF, a lone CR or
// LF and the Unicode line and paragraph separators each become one blank. A label would
// otherwise break the line there and show only the first line in the row's height.
QString chat_list_one_line(const QString &text);

// A chat title or a person's name as every screen shows it (list, headers, information pages,
// dialogs): on one line as chat_list_one_line gives it, a tab as a blank, and without control
// and direction characters, which would draw boxes or turn the rest of the name around
// ("Dev <U+202E>evil title" read as "Dev eltit live").
QString display_name_text(const QString &name);

// First character (a whole grapheme: emoji, accented letters) of the trimmed title in upper
// case, or "?" when the trimmed title is empty.
QString avatar_placeholder_letter(const QString &title);
