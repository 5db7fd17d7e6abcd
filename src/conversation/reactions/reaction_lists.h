#pragma once
// The reactions a chat allows and the reaction list of a message row: which emoji the picker
// offers, their labels, whether the user chose one, and the row's list changed by a pick or
// put back after the backend refused it. Plain functions over value maps, no controls.
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

// 👍 ❤ 🤣 🤯 😢 🤬: offered when the chat reports no list, or allows every reaction without one.
QStringList default_reaction_emojis();

// The picker's label for an emoji as stored ("Like", "Heart", ...); empty for the others.
QString reaction_label(const QString &emoji);

// An emoji travels raw inside the "react" command line, between blanks: one holding a
// blank, a line break or another control character would change the command, so it is
// never offered nor sent.
bool reaction_emoji_sendable(const QString &emoji);

// The chat's allowed reactions from its ChatInfoMap entry: known when the entry has
// "available_reactions" or "available_reactions_all", allowsAll from the latter. Empty and
// unsendable emoji are left out, the order kept.
QStringList chat_available_reaction_emojis(const QVariantMap &chatInfo, bool *known, bool *allowsAll);

// The row's "reactions" entry for the emoji is the user's own.
bool row_has_chosen_reaction(const QVariantMap &row, const QString &emoji);

// The row's list after the user added (add) or took back a reaction: the entry's count
// moves by one and it becomes chosen or not; an entry left at 0 goes, an empty list removes
// the key. False (row untouched) when the pick changes nothing.
bool apply_reaction_to_row(QVariantMap &row, const QString &emoji, bool add);

// Puts the row's entry for the emoji back as it was in `before` (the row's list before a
// pick): restored in its old place, or removed when it was not there. Other entries stay
// as they are now. False when the row already matches.
bool restore_reaction_entry(QVariantMap &row, const QString &emoji, const QVariantList &before);
