#pragma once
// How a message becomes a MessageRow and how a row takes later news: building from a history
// "message" or a live "message_new", merging a later "message" into a shown row, and
// the sender grouping that decides which incoming rows show their sender. Rows are value
// maps of text (see ui_kit/value_maps.h); "reactions" keeps the event's list.

#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

class FileTransfers;

// What row building reads and feeds besides the event: the open chat's type (grouping), the
// files (known paths, and the pictures and thumbnails the rows wait for) and the reply
// previews.
struct MessageRowContext {
    QString chatType;
    FileTransfers &files;
    // The best preview known now for a replied message ("" when none) and the request for one.
    std::function<QString(qint64 messageId)> replyPreviewFor;
    std::function<void(qint64 messageId)> requestReplyPreview;
};

// True when a file exists at path and is a regular file.
bool isRegularFileAt(const QString &path);

// An event's "reactions": false when the member is present but not a list (the event is
// malformed); otherwise *out is the list (empty when absent) without elements that are not
// objects.
bool readReactions(const QVariantMap &event, QVariantList *out);

// A new row from a history "message" or a live "message_new" (its id 1 or more): the two
// carry the same members of a message and make the same row. A thumbnail whose cached file
// is gone is left out (and asked for again when the row is drawn); a video message's missing
// thumbnail is queued at once, ahead of the other downloads.
QVariantMap buildMessageRow(const QVariantMap &event, MessageRowContext &ctx);

struct RowMerge {
    bool changed = false;
    bool textChanged = false;
};
// A later "message" for a shown row: every present key whose value differs is written.
RowMerge mergeMessageIntoRow(QVariantMap &row, const QVariantMap &event, MessageRowContext &ctx);

// Sets "sender_indent", "sender_show" and, when the picture is known, "sender_avatar_path";
// previous is the row before it in the list (null for the first). A sender picture that is
// not known yet is queued for download.
void annotateSenderGrouping(QVariantMap &row, const QVariantMap *previous, MessageRowContext &ctx);
