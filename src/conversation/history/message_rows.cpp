#include "conversation/history/message_rows.h"

#include "ui_kit/file_transfers.h"

#include "ui_kit/value_maps.h"

#include <QFileInfo>

namespace {

const QString kMediaTypeVideoNote = QStringLiteral("video_note");

void copyTextWhenPresent(QVariantMap &row, const QVariantMap &event, const QString &key) {
    if (event.contains(key)) row.insert(key, eventText(event, key));
}

void copyDecimalWhenPositive(QVariantMap &row, const QVariantMap &event, const QString &key) {
    if (!event.contains(key)) return;
    const qint64 value = eventInt64(event, key);
    if (value >= 1) row.insert(key, textInt(value));
}

void copyReactionsWhenPresent(QVariantMap &row, const QVariantMap &event) {
    if (!event.contains(rowkey::reactions)) return;
    QVariantList reactions;
    if (readReactions(event, &reactions)) row.insert(rowkey::reactions, reactions);
}

void setReplyAndPreview(QVariantMap &row, const QVariantMap &event, MessageRowContext &ctx) {
    if (!event.contains(rowkey::replyToMessageId)) return;
    const qint64 replyTo = eventInt64(event, rowkey::replyToMessageId);
    if (replyTo < 1) return;
    row.insert(rowkey::replyToMessageId, textInt(replyTo));
    const QString preview = ctx.replyPreviewFor ? ctx.replyPreviewFor(replyTo) : QString();
    if (!preview.isEmpty())
        row.insert(rowkey::replyPreview, preview);
    else if (ctx.requestReplyPreview)
        ctx.requestReplyPreview(replyTo);
}

// A cached path that is still a file on disk, or "" (and the entry dropped) when it is gone.
// "media_file_id" of a new row: the media path as cached (not tested), the shared copy when
// it is still on disk.
void setMediaFile(QVariantMap &row, const QVariantMap &event, MessageRowContext &ctx) {
    if (!event.contains(rowkey::mediaFileId)) return;
    const QString text = eventText(event, rowkey::mediaFileId);
    row.insert(rowkey::mediaFileId, text);
    const qint64 fileId = text.toLongLong();
    if (fileId < 1) return;
    const QString media = ctx.files.mediaPath(fileId);
    if (!media.isEmpty()) row.insert(rowkey::mediaPath, media);
    const QString shared = ctx.files.sharedCopy(fileId);
    if (!shared.isEmpty()) row.insert(rowkey::fileSharedPath, shared);
}

void queueVideoNoteThumb(qint64 thumbId, const QString &mediaType, MessageRowContext &ctx) {
    if (mediaType == kMediaTypeVideoNote) ctx.files.wantMedia(thumbId, true);
}

}  // namespace

bool isRegularFileAt(const QString &path) {
    if (path.isEmpty()) return false;
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

bool readReactions(const QVariantMap &event, QVariantList *out) {
    out->clear();
    const auto it = event.constFind(rowkey::reactions);
    if (it == event.constEnd() || it.value().isNull()) return true;
    if (static_cast<QMetaType::Type>(it.value().type()) != QMetaType::QVariantList) return false;
    const QVariantList list = it.value().toList();
    for (const QVariant &item : list)
        if (static_cast<QMetaType::Type>(item.type()) == QMetaType::QVariantMap) out->append(item);
    return true;
}

namespace {

// What a history row and a new message's row take alike: the sender, the reply with its
// preview, the thread and comment count, and the media file.
void copySenderReplyAndMedia(QVariantMap &row, const QVariantMap &event, MessageRowContext &ctx) {
    copyTextWhenPresent(row, event, rowkey::senderUserId);
    copyTextWhenPresent(row, event, rowkey::senderName);
    copyTextWhenPresent(row, event, rowkey::senderPhotoSmallId);
    setReplyAndPreview(row, event, ctx);
    copyDecimalWhenPositive(row, event, QStringLiteral("message_thread_id"));
    copyDecimalWhenPositive(row, event, rowkey::replyCount);
    copyTextWhenPresent(row, event, rowkey::forwarded);
    copyTextWhenPresent(row, event, rowkey::mediaType);
    copyTextWhenPresent(row, event, rowkey::mediaName);
    copyDecimalWhenPositive(row, event, rowkey::mediaSize);
    setMediaFile(row, event, ctx);
}

}  // namespace

QVariantMap buildRowFromMessage(const QVariantMap &event, MessageRowContext &ctx) {
    QVariantMap row;
    row.insert(rowkey::id, textInt(eventInt64(event, rowkey::id)));
    copyTextWhenPresent(row, event, rowkey::date);
    row.insert(rowkey::outgoing, eventText(event, rowkey::outgoing));
    copyTextWhenPresent(row, event, rowkey::sendingState);
    row.insert(rowkey::contentType, eventText(event, rowkey::contentType));
    row.insert(rowkey::text, eventText(event, rowkey::text));
    copyReactionsWhenPresent(row, event);
    copySenderReplyAndMedia(row, event, ctx);
    if (event.contains(rowkey::mediaThumbFileId)) {
        const QString text = eventText(event, rowkey::mediaThumbFileId);
        row.insert(rowkey::mediaThumbFileId, text);
        const qint64 thumbId = text.toLongLong();
        if (thumbId >= 1) {
            const QString thumbPath = ctx.files.existingMediaPath(thumbId);
            if (!thumbPath.isEmpty())
                row.insert(rowkey::mediaThumbPath, thumbPath);
            else
                queueVideoNoteThumb(thumbId, eventText(event, rowkey::mediaType), ctx);
        }
    }
    copyTextWhenPresent(row, event, rowkey::mediaW);
    copyTextWhenPresent(row, event, rowkey::mediaH);
    copyTextWhenPresent(row, event, rowkey::mediaDuration);
    return row;
}

QVariantMap buildRowFromMessageNew(const QVariantMap &event, MessageRowContext &ctx) {
    QVariantMap row;
    row.insert(rowkey::id, textInt(eventInt64(event, rowkey::id)));
    copyDecimalWhenPositive(row, event, rowkey::date);
    row.insert(rowkey::contentType, eventText(event, rowkey::contentType));
    row.insert(rowkey::text, eventText(event, rowkey::text));
    row.insert(rowkey::outgoing, eventText(event, rowkey::outgoing));
    copyTextWhenPresent(row, event, rowkey::sendingState);
    copySenderReplyAndMedia(row, event, ctx);
    if (event.contains(rowkey::mediaThumbFileId)) {
        const QString text = eventText(event, rowkey::mediaThumbFileId);
        row.insert(rowkey::mediaThumbFileId, text);
        const qint64 thumbId = text.toLongLong();
        if (thumbId >= 1) {
            const QString thumbPath = ctx.files.mediaPath(thumbId);
            if (!thumbPath.isEmpty()) row.insert(rowkey::mediaThumbPath, thumbPath);
        }
    }
    copyTextWhenPresent(row, event, rowkey::mediaW);
    copyTextWhenPresent(row, event, rowkey::mediaH);
    copyTextWhenPresent(row, event, rowkey::mediaDuration);
    return row;
}

namespace {

bool writeWhenDifferent(QVariantMap &row, const QString &key, const QVariant &value) {
    const auto it = row.constFind(key);
    if (it != row.constEnd() && it.value() == value) return false;
    row.insert(key, value);
    return true;
}

bool writeTextWhenDifferent(QVariantMap &row, const QString &key, const QString &value) {
    if (row.contains(key) && rowText(row, key) == value) return false;
    row.insert(key, value);
    return true;
}

}  // namespace

RowMerge mergeMessageIntoRow(QVariantMap &row, const QVariantMap &event, MessageRowContext &ctx) {
    RowMerge merge;
    static const QString kTextKeys[] = {rowkey::date,
                                        rowkey::outgoing,
                                        rowkey::sendingState,
                                        rowkey::contentType,
                                        rowkey::text,
                                        rowkey::senderUserId,
                                        rowkey::senderName,
                                        rowkey::senderPhotoSmallId,
                                        rowkey::replyToMessageId,
                                        QStringLiteral("message_thread_id"),
                                        rowkey::replyCount,
                                        rowkey::forwarded,
                                        rowkey::mediaType,
                                        rowkey::mediaName,
                                        rowkey::mediaW,
                                        rowkey::mediaH,
                                        rowkey::mediaDuration};
    for (const QString &key : kTextKeys) {
        if (!event.contains(key)) continue;
        if (writeTextWhenDifferent(row, key, eventText(event, key))) {
            merge.changed = true;
            if (key == rowkey::text) merge.textChanged = true;
        }
    }
    if (event.contains(rowkey::reactions)) {
        QVariantList reactions;
        if (readReactions(event, &reactions) && writeWhenDifferent(row, rowkey::reactions, reactions))
            merge.changed = true;
    }
    if (event.contains(rowkey::mediaSize)) {
        const qint64 size = eventInt64(event, rowkey::mediaSize);
        if (size >= 1 && writeTextWhenDifferent(row, rowkey::mediaSize, textInt(size))) merge.changed = true;
    }
    if (event.contains(rowkey::mediaFileId)) {
        const QString text = eventText(event, rowkey::mediaFileId);
        if (!text.isEmpty() && writeTextWhenDifferent(row, rowkey::mediaFileId, text)) merge.changed = true;
        const qint64 fileId = text.toLongLong();
        if (fileId >= 1) {
            const QString media = ctx.files.existingMediaPath(fileId);
            if (!media.isEmpty() && writeTextWhenDifferent(row, rowkey::mediaPath, media)) merge.changed = true;
            const QString shared = ctx.files.sharedCopy(fileId);
            if (!shared.isEmpty() && writeTextWhenDifferent(row, rowkey::fileSharedPath, shared)) merge.changed = true;
        }
    }
    if (event.contains(rowkey::mediaThumbFileId)) {
        const QString text = eventText(event, rowkey::mediaThumbFileId);
        if (!text.isEmpty() && writeTextWhenDifferent(row, rowkey::mediaThumbFileId, text)) merge.changed = true;
        const qint64 thumbId = text.toLongLong();
        if (thumbId >= 1) {
            const QString thumb = ctx.files.existingMediaPath(thumbId);
            if (!thumb.isEmpty()) {
                if (writeTextWhenDifferent(row, rowkey::mediaThumbPath, thumb)) merge.changed = true;
            } else {
                queueVideoNoteThumb(thumbId, rowText(row, rowkey::mediaType), ctx);
            }
        }
    }
    return merge;
}

void annotateSenderGrouping(QVariantMap &row, const QVariantMap *previous, MessageRowContext &ctx) {
    const bool out = rowBool(row, rowkey::outgoing);
    const qint64 senderId = rowInt(row, rowkey::senderUserId);
    const bool groupChat =
        !ctx.chatType.isEmpty() && ctx.chatType != QLatin1String("private") && ctx.chatType != QLatin1String("secret");
    const bool indent = !out && groupChat && senderId >= 1;
    row.insert(rowkey::senderIndent, textBool(indent));
    bool show = indent;
    if (indent && previous) {
        const bool sameSender = rowBool(*previous, rowkey::senderIndent) && !rowBool(*previous, rowkey::outgoing) &&
                                rowInt(*previous, rowkey::senderUserId) == senderId;
        show = !sameSender;
    }
    row.insert(rowkey::senderShow, textBool(show));
    const qint64 photo = rowInt(row, rowkey::senderPhotoSmallId);
    if (photo < 1) return;
    const QString avatar = ctx.files.wantAvatar(photo);
    if (!avatar.isEmpty()) row.insert(rowkey::senderAvatarPath, avatar);
}
