/*
 * Turns message events into list rows and keeps those rows current. buildMessageRow fills a new
 * row, with numbers stored as decimal text. Through the row context it fills or requests the reply
 * preview, looks up the media, shared-copy and thumbnail files, and queues a missing video-note
 * thumbnail. mergeMessageIntoRow applies a later event to an existing row: it writes only the
 * members the event carries, only where they differ, and reports in RowMerge whether anything
 * changed and whether the text did. annotateSenderGrouping sets the sender flags from the row
 * before, and readReactions checks the reactions member for all of these paths.
 */
#include "conversation/history/message_rows.h"

#include "event_link/event_fields.h"
#include "ui_kit/file_transfers.h"
#include "ui_kit/value_maps.h"

#include <QFileInfo>

using corvid::eventHas;
using corvid::eventInt64;
using corvid::EventMember;
using corvid::eventText;

namespace {

// Media type of round video messages, whose missing thumbnail is queued with priority.
const QString kMediaTypeVideoNote = QStringLiteral("video_note");
// The row keeps the thread under the event's member name.
const QString kMessageThreadId = QStringLiteral("message_thread_id");

// A member the event lacks leaves the key absent; a present one is copied as text even when it is
// empty.
void copyTextWhenPresent(QVariantMap &row, const QVariantMap &event, EventMember member, const QString &key) {
    if (eventHas(event, member)) row.insert(key, eventText(event, member));
}

// Values below 1 also leave the key absent, e.g. a reply count of 0 is not stored.
void copyDecimalWhenPositive(QVariantMap &row, const QVariantMap &event, EventMember member, const QString &key) {
    if (!eventHas(event, member)) return;
    const qint64 value = eventInt64(event, member);
    if (value >= 1) row.insert(key, textInt(value));
}

// A malformed member leaves the key absent; a valid but empty one stores an empty list.
void copyReactionsWhenPresent(QVariantMap &row, const QVariantMap &event) {
    if (!eventHas(event, EventMember::Reactions)) return;
    QVariantList reactions;
    if (readReactions(event, &reactions)) row.insert(rowkey::reactions, reactions);
}

// Ids below 1 set nothing. When the context gives no preview, one is requested, and the answer
// later reaches the row through a preview rebuild. Either callback may be unset.
void setReplyAndPreview(QVariantMap &row, const QVariantMap &event, MessageRowContext &ctx) {
    if (!eventHas(event, EventMember::ReplyToMessageId)) return;
    const qint64 replyTo = eventInt64(event, EventMember::ReplyToMessageId);
    if (replyTo < 1) return;
    row.insert(rowkey::replyToMessageId, textInt(replyTo));
    const QString preview = ctx.replyPreviewFor ? ctx.replyPreviewFor(replyTo) : QString();
    if (!preview.isEmpty())
        row.insert(rowkey::replyPreview, preview);
    else if (ctx.requestReplyPreview)
        ctx.requestReplyPreview(replyTo);
}

// "media_file_id" of a new row: the media path as cached (not tested), the shared copy when
// it is still on disk.
void setMediaFile(QVariantMap &row, const QVariantMap &event, MessageRowContext &ctx) {
    if (!eventHas(event, EventMember::MediaFileId)) return;
    const QString text = eventText(event, EventMember::MediaFileId);
    row.insert(rowkey::mediaFileId, text);
    // The id is stored as the event's text whatever it holds; paths are looked up only when the
    // text parses to 1 or more.
    const qint64 fileId = text.toLongLong();
    if (fileId < 1) return;
    const QString media = ctx.files.mediaPath(fileId);
    if (!media.isEmpty()) row.insert(rowkey::mediaPath, media);
    const QString shared = ctx.files.sharedCopy(fileId);
    if (!shared.isEmpty()) row.insert(rowkey::fileSharedPath, shared);
}

// The thumbnail's file when it is still on disk (a vanished one is dropped from the cache, so
// that drawing the row asks for it again). A video message's round picture is its whole face:
// a missing one is asked for at the front of the queue.
QString thumbPathOrQueue(qint64 thumbId, const QString &mediaType, MessageRowContext &ctx) {
    const QString path = ctx.files.existingMediaPath(thumbId);
    // For other media types, a missing thumbnail is not queued here and an empty path is returned.
    if (path.isEmpty() && mediaType == kMediaTypeVideoNote) ctx.files.wantMedia(thumbId, true);
    return path;
}

}  // namespace

// An empty path gives false without touching the disk; a directory or a missing path also gives
// false.
bool isRegularFileAt(const QString &path) {
    if (path.isEmpty()) return false;
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

// out is cleared first, so a false result leaves it empty. An absent member is valid and means no
// reactions.
bool readReactions(const QVariantMap &event, QVariantList *out) {
    out->clear();
    if (!eventHas(event, EventMember::Reactions)) return true;
    const QVariantList list = corvid::eventList(event, EventMember::Reactions);
    // eventList() reads anything but an array as empty: "reactions" that is neither an array
    // nor null makes the event malformed, not one without reactions.
    if (list.isEmpty()) {
        // Only an empty read needs the raw value: a null or an empty array still counts as no
        // reactions, while any other type fails.
        const QVariant value =
            event.value(QString::fromLatin1(corvid::event_member_name(EventMember::Reactions).data()));
        if (!value.isNull() && static_cast<QMetaType::Type>(value.type()) != QMetaType::QVariantList) return false;
    }
    // Entries that are not maps are dropped, e.g. a list of one map and one number yields one
    // reaction.
    for (const QVariant &item : list)
        if (static_cast<QMetaType::Type>(item.type()) == QMetaType::QVariantMap) out->append(item);
    return true;
}

namespace {

// The sender, the reply with its preview, the thread and comment count, and the media file.
void copySenderReplyAndMedia(QVariantMap &row, const QVariantMap &event, MessageRowContext &ctx) {
    copyTextWhenPresent(row, event, EventMember::SenderUserId, rowkey::senderUserId);
    copyTextWhenPresent(row, event, EventMember::SenderName, rowkey::senderName);
    copyTextWhenPresent(row, event, EventMember::SenderPhotoSmallId, rowkey::senderPhotoSmallId);
    setReplyAndPreview(row, event, ctx);
    copyDecimalWhenPositive(row, event, EventMember::MessageThreadId, kMessageThreadId);
    copyDecimalWhenPositive(row, event, EventMember::ReplyCount, rowkey::replyCount);
    copyTextWhenPresent(row, event, EventMember::Forwarded, rowkey::forwarded);
    copyTextWhenPresent(row, event, EventMember::MediaType, rowkey::mediaType);
    copyTextWhenPresent(row, event, EventMember::MediaName, rowkey::mediaName);
    copyDecimalWhenPositive(row, event, EventMember::MediaSize, rowkey::mediaSize);
    setMediaFile(row, event, ctx);
}

// The media's width, height and duration.
void copyMediaSize(QVariantMap &row, const QVariantMap &event) {
    copyTextWhenPresent(row, event, EventMember::MediaW, rowkey::mediaW);
    copyTextWhenPresent(row, event, EventMember::MediaH, rowkey::mediaH);
    copyTextWhenPresent(row, event, EventMember::MediaDuration, rowkey::mediaDuration);
}

}  // namespace

QVariantMap buildMessageRow(const QVariantMap &event, MessageRowContext &ctx) {
    QVariantMap row;
    row.insert(rowkey::id, textInt(eventInt64(event, EventMember::Id)));
    copyDecimalWhenPositive(row, event, EventMember::Date, rowkey::date);
    row.insert(rowkey::outgoing, eventText(event, EventMember::Outgoing));
    copyTextWhenPresent(row, event, EventMember::SendingState, rowkey::sendingState);
    row.insert(rowkey::contentType, eventText(event, EventMember::ContentType));
    row.insert(rowkey::text, eventText(event, EventMember::Text));
    copyReactionsWhenPresent(row, event);
    copySenderReplyAndMedia(row, event, ctx);
    if (eventHas(event, EventMember::MediaThumbFileId)) {
        const QString text = eventText(event, EventMember::MediaThumbFileId);
        row.insert(rowkey::mediaThumbFileId, text);
        const qint64 thumbId = text.toLongLong();
        if (thumbId >= 1) {
            // The video-note check reads the media type from the event itself.
            const QString thumbPath = thumbPathOrQueue(thumbId, eventText(event, EventMember::MediaType), ctx);
            if (!thumbPath.isEmpty()) row.insert(rowkey::mediaThumbPath, thumbPath);
        }
    }
    copyMediaSize(row, event);
    return row;
}

namespace {

// A missing key always counts as different, so the value is written even when it equals an empty
// or default value.
bool writeWhenDifferent(QVariantMap &row, const QString &key, const QVariant &value) {
    const auto it = row.constFind(key);
    if (it != row.constEnd() && it.value() == value) return false;
    row.insert(key, value);
    return true;
}

bool writeTextWhenDifferent(QVariantMap &row, const QString &key, const QString &value) {
    // For example, given a row without text and an event with an empty text, the key is missing,
    // so the empty text is written and a change is reported.
    if (row.contains(key) && rowText(row, key) == value) return false;
    row.insert(key, value);
    return true;
}

}  // namespace

RowMerge mergeMessageIntoRow(QVariantMap &row, const QVariantMap &event, MessageRowContext &ctx) {
    RowMerge merge;
    struct TextMember {
        EventMember member;
        const QString &key;
    };
    // These members are merged as plain text. Unlike buildMessageRow, date, thread and reply count
    // are written here as the event's text, without the check for a value of 1 or more.
    static const TextMember kTextMembers[] = {{EventMember::Date, rowkey::date},
                                              {EventMember::Outgoing, rowkey::outgoing},
                                              {EventMember::SendingState, rowkey::sendingState},
                                              {EventMember::ContentType, rowkey::contentType},
                                              {EventMember::Text, rowkey::text},
                                              {EventMember::SenderUserId, rowkey::senderUserId},
                                              {EventMember::SenderName, rowkey::senderName},
                                              {EventMember::SenderPhotoSmallId, rowkey::senderPhotoSmallId},
                                              {EventMember::ReplyToMessageId, rowkey::replyToMessageId},
                                              {EventMember::MessageThreadId, kMessageThreadId},
                                              {EventMember::ReplyCount, rowkey::replyCount},
                                              {EventMember::Forwarded, rowkey::forwarded},
                                              {EventMember::MediaType, rowkey::mediaType},
                                              {EventMember::MediaName, rowkey::mediaName},
                                              {EventMember::MediaW, rowkey::mediaW},
                                              {EventMember::MediaH, rowkey::mediaH},
                                              {EventMember::MediaDuration, rowkey::mediaDuration}};
    for (const TextMember &m : kTextMembers) {
        if (!eventHas(event, m.member)) continue;
        // textChanged is set only for the text member, on top of the general change flag.
        if (writeTextWhenDifferent(row, m.key, eventText(event, m.member))) {
            merge.changed = true;
            if (m.member == EventMember::Text) merge.textChanged = true;
        }
    }
    if (eventHas(event, EventMember::Reactions)) {
        QVariantList reactions;
        // A malformed member changes nothing; a valid empty one is stored as an empty list and
        // does not remove the key.
        if (readReactions(event, &reactions) && writeWhenDifferent(row, rowkey::reactions, reactions))
            merge.changed = true;
    }
    if (eventHas(event, EventMember::MediaSize)) {
        const qint64 size = eventInt64(event, EventMember::MediaSize);
        // Sizes below 1 are ignored, and any stored size stays.
        if (size >= 1 && writeTextWhenDifferent(row, rowkey::mediaSize, textInt(size))) merge.changed = true;
    }
    if (eventHas(event, EventMember::MediaFileId)) {
        const QString text = eventText(event, EventMember::MediaFileId);
        // An empty id is not written and no path is ever cleared; unlike for a new row, the media
        // path must still exist on disk.
        if (!text.isEmpty() && writeTextWhenDifferent(row, rowkey::mediaFileId, text)) merge.changed = true;
        const qint64 fileId = text.toLongLong();
        if (fileId >= 1) {
            const QString media = ctx.files.existingMediaPath(fileId);
            if (!media.isEmpty() && writeTextWhenDifferent(row, rowkey::mediaPath, media)) merge.changed = true;
            const QString shared = ctx.files.sharedCopy(fileId);
            if (!shared.isEmpty() && writeTextWhenDifferent(row, rowkey::fileSharedPath, shared)) merge.changed = true;
        }
    }
    if (eventHas(event, EventMember::MediaThumbFileId)) {
        const QString text = eventText(event, EventMember::MediaThumbFileId);
        if (!text.isEmpty() && writeTextWhenDifferent(row, rowkey::mediaThumbFileId, text)) merge.changed = true;
        const qint64 thumbId = text.toLongLong();
        if (thumbId >= 1) {
            // The media type comes from the row, which the text loop above has already updated
            // from this event, so that loop must run first.
            const QString thumb = thumbPathOrQueue(thumbId, rowText(row, rowkey::mediaType), ctx);
            if (!thumb.isEmpty() && writeTextWhenDifferent(row, rowkey::mediaThumbPath, thumb)) merge.changed = true;
        }
    }
    return merge;
}

void annotateSenderGrouping(QVariantMap &row, const QVariantMap *previous, MessageRowContext &ctx) {
    const bool out = rowBool(row, rowkey::outgoing);
    const qint64 senderId = rowInt(row, rowkey::senderUserId);
    // Any non-empty chat type other than private and secret counts as a group chat.
    const bool groupChat =
        !ctx.chatType.isEmpty() && ctx.chatType != QLatin1String("private") && ctx.chatType != QLatin1String("secret");
    // Only incoming messages with a known sender in a group chat are indented.
    const bool indent = !out && groupChat && senderId >= 1;
    row.insert(rowkey::senderIndent, textBool(indent));
    bool show = indent;
    // The sender shows on the first row of a run: a previous indented, incoming row from the same
    // sender hides it. For example, incoming rows from A, A, B show true, false, true. Without a
    // previous row, an indented row shows it.
    if (indent && previous) {
        const bool sameSender = rowBool(*previous, rowkey::senderIndent) && !rowBool(*previous, rowkey::outgoing) &&
                                rowInt(*previous, rowkey::senderUserId) == senderId;
        show = !sameSender;
    }
    row.insert(rowkey::senderShow, textBool(show));
    const qint64 photo = rowInt(row, rowkey::senderPhotoSmallId);
    if (photo < 1) return;
    // An empty avatar path leaves any stored one in place.
    const QString avatar = ctx.files.wantAvatar(photo);
    if (!avatar.isEmpty()) row.insert(rowkey::senderAvatarPath, avatar);
}
