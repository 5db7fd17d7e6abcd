/*
 * Works on a message row's reactions entry, which is a list of maps with emoji, count and chosen,
 * and on a chat's allowed reactions. apply_reaction_to_row changes one entry for a user's pick,
 * and restore_reaction_entry puts one entry back from a saved copy of the list. Both write the
 * result through storeList, which removes the key for an empty list. Entries match by exact emoji
 * string, so two spellings of one emoji, such as a heart with and without its trailing selector,
 * are separate entries.
 */
#include "conversation/reactions/reaction_lists.h"

#include "ui_kit/value_maps.h"

namespace {

const QString kEmoji = QStringLiteral("emoji");
const QString kCount = QStringLiteral("count");
const QString kChosen = QStringLiteral("chosen");

// Returns the index of the first entry with this emoji, or -1. A later duplicate entry is never
// found.
int findEntry(const QVariantList &list, const QString &emoji) {
    for (int i = 0; i < list.size(); ++i)
        if (list.at(i).toMap().value(kEmoji).toString() == emoji) return i;
    return -1;
}

// The chosen flag may arrive as text or as a boolean. As text, only the exact string "true"
// counts, so "1" reads as false.
bool entryChosen(const QVariant &entry) {
    const QVariant chosen = entry.toMap().value(kChosen);
    if (chosen.type() == QVariant::String) return chosen.toString() == QLatin1String("true");
    return chosen.toBool();
}

qint64 entryCount(const QVariant &entry) { return entry.toMap().value(kCount).toLongLong(); }

// An empty list removes the key instead of storing an empty list, so a row without reactions has
// no reactions key.
void storeList(QVariantMap &row, const QVariantList &list) {
    if (list.isEmpty())
        row.remove(rowkey::reactions);
    else
        row.insert(rowkey::reactions, list);
}

}  // namespace

QStringList default_reaction_emojis() {
    return {QStringLiteral("\U0001F44D"), QStringLiteral("\u2764"),     QStringLiteral("\U0001F923"),
            QStringLiteral("\U0001F92F"), QStringLiteral("\U0001F622"), QStringLiteral("\U0001F92C")};
}

QString reaction_label(const QString &emoji) {
    static const QHash<QString, QString> labels = {
        {QStringLiteral("\U0001F44D"), QStringLiteral("Like")},
        {QStringLiteral("\u2764"), QStringLiteral("Heart")},
        {QStringLiteral("\u2764\uFE0F"), QStringLiteral("Heart")},
        {QStringLiteral("\U0001F525"), QStringLiteral("Fire")},
        {QStringLiteral("\U0001F970"), QStringLiteral("Love")},
        {QStringLiteral("\U0001F44F"), QStringLiteral("Clap")},
        {QStringLiteral("\U0001F601"), QStringLiteral("Smile")},
        {QStringLiteral("\U0001F914"), QStringLiteral("Think")},
        {QStringLiteral("\U0001F92F"), QStringLiteral("Surprised")},
        {QStringLiteral("\U0001F62E"), QStringLiteral("Surprised")},
        {QStringLiteral("\U0001F631"), QStringLiteral("Scream")},
        {QStringLiteral("\U0001F92C"), QStringLiteral("Angry")},
        {QStringLiteral("\U0001F621"), QStringLiteral("Angry")},
        {QStringLiteral("\U0001F622"), QStringLiteral("Sad")},
        {QStringLiteral("\U0001F389"), QStringLiteral("Party")},
        {QStringLiteral("\U0001F923"), QStringLiteral("Laugh")},
        {QStringLiteral("\U0001F602"), QStringLiteral("Laugh")},
        {QStringLiteral("\U0001F929"), QStringLiteral("Wow")},
    };
    // Matches by exact string; an emoji missing from the table gets an empty label, and the picker
    // then shows the emoji alone.
    return labels.value(emoji);
}

bool reaction_emoji_sendable(const QString &emoji) {
    if (emoji.isEmpty()) return false;
    // Checks each UTF-16 unit. A surrogate half is neither a space nor a control character, so
    // emoji outside the basic plane pass.
    for (const QChar c : emoji) {
        if (c.isSpace() || c.category() == QChar::Other_Control) return false;
    }
    return true;
}

QStringList chat_available_reaction_emojis(const QVariantMap &chatInfo, bool *known, bool *allowsAll) {
    if (known) *known = false;
    if (allowsAll) *allowsAll = false;
    const QString listKey = QStringLiteral("available_reactions");
    const QString allKey = QStringLiteral("available_reactions_all");
    // With neither key the chat's rules are unknown: the result is empty and known stays false,
    // which the picker treats as offering the defaults.
    if (!chatInfo.contains(listKey) && !chatInfo.contains(allKey)) return {};
    if (known) *known = true;
    // allowsAll can be true alongside an empty list; the list is read whatever allowsAll says.
    if (allowsAll) *allowsAll = chatInfo.value(allKey).toBool();
    QStringList out;
    for (const QVariant &v : chatInfo.value(listKey).toList()) {
        const QString emoji = v.toString();
        if (reaction_emoji_sendable(emoji)) out << emoji;
    }
    return out;
}

bool row_has_chosen_reaction(const QVariantMap &row, const QString &emoji) {
    if (emoji.isEmpty()) return false;
    for (const QVariant &entry : row.value(rowkey::reactions).toList()) {
        if (entry.toMap().value(kEmoji).toString() == emoji && entryChosen(entry)) return true;
    }
    return false;
}

// Adding an emoji that is already chosen, or removing one that is not chosen, returns false.
// Adding raises the count: an unchosen entry at 3 becomes 4 and chosen, and a missing entry
// becomes 1 and chosen. Removing from 3 leaves 2 and unchosen; removing from 1 drops the entry.
bool apply_reaction_to_row(QVariantMap &row, const QString &emoji, bool add) {
    if (emoji.isEmpty()) return false;
    QVariantList list = row.value(rowkey::reactions).toList();
    const int at = findEntry(list, emoji);
    const qint64 count = at >= 0 ? entryCount(list.at(at)) : 0;
    const bool chosen = at >= 0 && entryChosen(list.at(at));
    if (add) {
        if (chosen) return false;
        // qMax turns a stored count of 0 or below into at least 1 for an added reaction. For
        // example, a count of -5 gives 1 rather than -4.
        const QVariantMap entry{{kEmoji, emoji}, {kCount, qMax<qint64>(1, count + 1)}, {kChosen, true}};
        if (at >= 0)
            list[at] = entry;
        else
            list.append(entry);
    } else {
        if (!chosen) return false;
        if (count - 1 > 0)
            list[at] = QVariantMap{{kEmoji, emoji}, {kCount, count - 1}, {kChosen, false}};
        else
            list.removeAt(at);
    }
    storeList(row, list);
    return true;
}

// There are three cases. If the emoji was absent before, its current entry is removed. If it is
// present in both lists, the entry is replaced unless it is already equal. If it is present only
// before, it is inserted at its old index, or at the end when the list is now shorter: an old
// index of 4 in a two-entry list inserts at 2.
bool restore_reaction_entry(QVariantMap &row, const QString &emoji, const QVariantList &before) {
    QVariantList list = row.value(rowkey::reactions).toList();
    const int now = findEntry(list, emoji);
    const int then = findEntry(before, emoji);
    if (then < 0) {
        if (now < 0) return false;
        list.removeAt(now);
    } else if (now >= 0) {
        if (list.at(now) == before.at(then)) return false;
        list[now] = before.at(then);
    } else {
        list.insert(qMin(then, list.size()), before.at(then));
    }
    storeList(row, list);
    return true;
}
