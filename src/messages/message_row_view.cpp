/*
 * Pure functions that turn one message row map, and the list state, into what drawing needs: a
 * MessageRowView of kind flags and layout choices, the status icon name, sorted reaction entries
 * and their chips, the comments line and the sender letter. derive_message_row runs first. It
 * clears placeholder texts before the inline and bubble decisions, because both of those depend on
 * the text that remains. The binders then read the resulting view instead of the raw map.
 */
#include "messages/message_row_view.h"

#include <algorithm>
#include <limits>

#include "ui_kit/chat_row.h"
#include "ui_kit/format_text.h"
#include "ui_kit/value_maps.h"

// An empty text counts as inline. Any CR or LF forces the block. Otherwise only the UTF-16 length
// decides: 42 units fit, 43 do not.
bool message_text_is_inline(const QString &text) {
    if (text.isEmpty()) return true;
    if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))) return false;
    return text.size() <= 42;  // UTF-16 code units
}

// Only linkify_plain_text's return value is used; the converted text is thrown away. Empty text
// returns false without calling it.
bool message_text_has_links(const QString &text) {
    if (text.isEmpty()) return false;
    QString linked;
    return linkify_plain_text(text, linked);
}

MessageRowView derive_message_row(const QVariantMap &row) {
    MessageRowView v;
    v.id = rowInt(row, rowkey::id);
    v.text = rowText(row, rowkey::text);
    v.mediaType = rowText(row, rowkey::mediaType);
    v.mediaFileId = rowInt(row, rowkey::mediaFileId);
    // A video message's own placeholder goes even before it is known to have a file.
    if (v.mediaType == QLatin1String("video_note")) {
        // The text is trimmed before comparing, so a placeholder with surrounding spaces still
        // matches, and the whole text is cleared.
        const QString t = v.text.trimmed();
        if (t == QLatin1String("[video message]") || t == QLatin1String("[video]")) v.text.clear();
    }
    v.outgoing = rowBool(row, rowkey::outgoing);
    v.indent = rowBool(row, rowkey::senderIndent);
    // senderShow has no effect unless senderIndent is also set.
    v.showSender = v.indent && rowBool(row, rowkey::senderShow);
    v.forwarded = rowBool(row, rowkey::forwarded);
    v.replyToId = rowInt(row, rowkey::replyToMessageId);
    // A row needs both a media type and a file id of at least 1 to count as media. A row with a
    // type but file id 0 leaves every kind flag below false and is laid out as text.
    v.hasMedia = !v.mediaType.isEmpty() && v.mediaFileId >= 1;
    v.photo = v.hasMedia && v.mediaType == QLatin1String("photo");
    v.videoNote = v.hasMedia && v.mediaType == QLatin1String("video_note");
    // video also covers video_note, so mediaBox below is true for video messages too.
    v.video = v.hasMedia && (v.mediaType == QLatin1String("video") || v.videoNote);
    v.voice = v.hasMedia && v.mediaType == QLatin1String("voice");
    v.file = v.hasMedia && v.mediaType == QLatin1String("file");
    v.mediaBox = v.photo || v.video;
    // The placeholder check also uses the media name, and it runs only for rows that really have
    // media.
    if (v.hasMedia && message_text_is_media_placeholder(v.text, v.mediaType, rowText(row, rowkey::mediaName)))
        v.text.clear();
    // The one-line row draws its text plain; a text with links takes the block, whose label
    // draws them and opens them on tap, however short it is.
    v.inlineRow = !v.hasMedia && message_text_is_inline(v.text) && !message_text_has_links(v.text);
    // A photo or video with no text loses its bubble only when it is neither a reply nor
    // forwarded. A video message with no text loses it in every case. Example: a captionless photo
    // with replyToId 5 keeps its bubble, while a video message with replyToId 5 does not.
    const bool noText = v.text.trimmed().isEmpty();
    v.bubbleOff = (v.mediaBox && noText && v.replyToId < 1 && !v.forwarded) || (v.videoNote && noText);
    return v;
}

// Empty for incoming rows. "failed" is checked first, then the four pending states. Any other
// state shows read when both ids are at least 1 and the list's read mark has reached this id: id
// 10 with mark 12 shows read, with mark 9 it shows delivered.
QString message_status_icon(const QVariantMap &row, const MessageListState &list) {
    if (!rowBool(row, rowkey::outgoing)) return QString();
    const QString state = rowText(row, rowkey::sendingState);
    if (state == QLatin1String("failed")) return QStringLiteral("ii_bbm_out_failed.png");
    if (state == QLatin1String("pending")) {
        // Waiting for network takes priority over an acknowledged send.
        if (list.connectionState == QLatin1String("waiting_for_network")) return QStringLiteral("ii_bbm_ping.png");
        if (rowBool(row, rowkey::sendAcked)) return QStringLiteral("ii_bbm_out_sent.png");
        if (!rowText(row, rowkey::mediaType).isEmpty()) return QStringLiteral("ii_bbm_out_sending.png");
        return QStringLiteral("ii_bbm_out_pending.png");
    }
    const qint64 id = rowInt(row, rowkey::id);
    if (id >= 1 && list.lastReadOutboxId >= 1 && list.lastReadOutboxId >= id)
        return QStringLiteral("ii_bbm_out_read.png");
    return QStringLiteral("ii_bbm_out_delivered.png");
}

// Higher count sorts first. On equal counts a chosen entry comes first, then the lower emoji.
// Identical entries compare false both ways, which keeps std::sort's ordering valid.
bool message_reaction_less(const MessageReactionEntry &a, const MessageReactionEntry &b) {
    if (a.count != b.count) return a.count > b.count;
    if (a.chosen != b.chosen) return a.chosen;
    return a.emoji < b.emoji;  // QString compares UTF-16 code units
}

QList<MessageReactionEntry> message_reaction_entries(const QVariant &reactions) {
    QList<MessageReactionEntry> entries;
    // Only list types pass this check. The elements of a QStringList are strings, not maps, so the
    // loop skips each one and the result is empty.
    if (reactions.userType() != QMetaType::QVariantList && reactions.userType() != QMetaType::QStringList)
        return entries;
    for (const QVariant &element : reactions.toList()) {
        if (element.userType() != QMetaType::QVariantMap) continue;
        const QVariantMap map = element.toMap();
        MessageReactionEntry e;
        e.emoji = map.value(QStringLiteral("emoji")).toString();
        // Counts come as JSON numbers (doubles) or texts; anything else, or a count below 1,
        // leaves the entry out.
        bool ok = false;
        const double count = map.value(QStringLiteral("count")).toDouble(&ok);
        // Writing !(count >= 1) also rejects NaN. A count of "0.5" is dropped, and 2.9 becomes 2
        // through truncation.
        if (!ok || !(count >= 1) || e.emoji.isEmpty()) continue;
        // Counts at or above INT_MAX are clamped, so the cast never receives a double outside
        // int's range.
        e.count = count >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                   : static_cast<int>(count);
        e.chosen = map.value(QStringLiteral("chosen")).toBool();
        entries.append(e);
    }
    std::sort(entries.begin(), entries.end(), message_reaction_less);
    return entries;
}

QList<MessageReactionChip> message_reaction_chips(const QList<MessageReactionEntry> &entries) {
    QList<MessageReactionChip> chips;
    // With 7 entries this gives 5 emoji chips and then "+2". With exactly 5 entries no extra chip
    // is added.
    const int shown = std::min(entries.size(), 5);
    for (int i = 0; i < shown; ++i) {
        const MessageReactionEntry &e = entries.at(i);
        QString text = bb10EmojiForReactionDisplay(e.emoji);
        // A count of 1 shows the emoji alone; a count of 3 appends " 3".
        if (e.count > 1) text += QLatin1Char(' ') + QString::number(e.count);
        chips.append({text, e.chosen});
    }
    if (entries.size() > shown) chips.append({QStringLiteral("+%1").arg(entries.size() - shown), false});
    return chips;
}

QString message_comments_text(const QVariantMap &row, const MessageListState &list) {
    const qint64 replies = rowInt(row, rowkey::replyCount);
    // The line shows only outside thread mode, in a channel, and only when there are replies or a
    // non-zero linked chat.
    const bool shows =
        !list.threadMode && list.chatType == QLatin1String("channel") && (replies > 0 || list.linkedChatId != 0);
    if (!shows) return QString();
    // With zero replies but a linked chat, the invitation text is returned instead of a count.
    if (replies >= 1) return QStringLiteral("%1 comments").arg(replies);
    return QStringLiteral("Leave a comment");
}

QString message_sender_letter(const QString &name) { return avatar_placeholder_letter(name); }
