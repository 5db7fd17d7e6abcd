#pragma once
// The interface's value maps: list rows (ChatRow, MessageRow, SharedItemRow, PinnedRow) and the
// per-id side tables (ChatInfoMap, MessageProperties, UserInfoMap). Identifiers and integers in
// rows are decimal texts, flags the texts "true" and "false"; a missing key reads as empty, 0
// or false. The key names live here once, so writers and readers cannot drift apart.
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace rowkey {
// ChatRow
inline const QString id = QStringLiteral("id");
inline const QString title = QStringLiteral("title");
inline const QString chatType = QStringLiteral("chat_type");
inline const QString mutedKnown = QStringLiteral("muted_known");
inline const QString muted = QStringLiteral("muted");
inline const QString photoSmallId = QStringLiteral("photo_small_id");
inline const QString order = QStringLiteral("order");
inline const QString unreadCount = QStringLiteral("unread_count");
inline const QString lastText = QStringLiteral("last_text");
inline const QString lastContentType = QStringLiteral("last_content_type");
inline const QString lastDate = QStringLiteral("last_date");
inline const QString lastMessageId = QStringLiteral("last_message_id");
inline const QString lastReadOutboxMessageId = QStringLiteral("last_read_outbox_message_id");
inline const QString avatarPath = QStringLiteral("avatar_path");
// MessageRow
inline const QString date = QStringLiteral("date");
inline const QString outgoing = QStringLiteral("outgoing");
inline const QString sendingState = QStringLiteral("sending_state");
inline const QString contentType = QStringLiteral("content_type");
inline const QString text = QStringLiteral("text");
inline const QString reactions = QStringLiteral("reactions");
inline const QString senderUserId = QStringLiteral("sender_user_id");
inline const QString senderName = QStringLiteral("sender_name");
inline const QString senderPhotoSmallId = QStringLiteral("sender_photo_small_id");
inline const QString replyToMessageId = QStringLiteral("reply_to_message_id");
inline const QString replyPreview = QStringLiteral("reply_preview");
inline const QString replyCount = QStringLiteral("reply_count");
inline const QString forwarded = QStringLiteral("forwarded");
inline const QString mediaType = QStringLiteral("media_type");
inline const QString mediaName = QStringLiteral("media_name");
inline const QString mediaSize = QStringLiteral("media_size");
inline const QString mediaFileId = QStringLiteral("media_file_id");
inline const QString mediaThumbFileId = QStringLiteral("media_thumb_file_id");
inline const QString mediaW = QStringLiteral("media_w");
inline const QString mediaH = QStringLiteral("media_h");
inline const QString mediaDuration = QStringLiteral("media_duration");
inline const QString sendAcked = QStringLiteral("send_acked");
inline const QString mediaPath = QStringLiteral("media_path");
inline const QString mediaThumbPath = QStringLiteral("media_thumb_path");
inline const QString fileSharedPath = QStringLiteral("file_shared_path");
inline const QString senderIndent = QStringLiteral("sender_indent");
inline const QString senderShow = QStringLiteral("sender_show");
inline const QString senderAvatarPath = QStringLiteral("sender_avatar_path");
inline const QString selected = QStringLiteral("selected");
}  // namespace rowkey

// Text integer: decimal, "0" for zero. Text boolean: "true" / "false".
QString textInt(qint64 value);
QString textBool(bool value);

// Readers: text that does not parse reads as 0; anything but "true" reads as false.
qint64 rowInt(const QVariantMap &row, const QString &key);
bool rowBool(const QVariantMap &row, const QString &key);
QString rowText(const QVariantMap &row, const QString &key);

// Values of a side table (ChatInfoMap, UserInfoMap), which keep what their events carried,
// read by kind: ids and counts as 64-bit integers, codes as 32-bit, flags as booleans, the
// rest as text; an absent or unreadable value gives 0, false or "". Integers are never taken
// through double, so ids above 2^53 stay exact. Events themselves are read by the catalog's
// members (event_link/event_fields.h).
qint64 valueInt64(const QVariantMap &table, const QString &key);
int valueInt32(const QVariantMap &table, const QString &key);
bool valueBool(const QVariantMap &table, const QString &key);
QString valueText(const QVariantMap &table, const QString &key);

// Copies every key of update over row; keys update lacks stay. Returns whether any value
// changed, so a caller writes the row back (and the list redraws it) only when needed.
bool mergeIntoRow(QVariantMap &row, const QVariantMap &update);

// A per-id side table (ChatInfoMap, MessageProperties, UserInfoMap): lookups give a copy, or
// an empty map for a missing id; writers change the copy and store it back.
using IdMapTable = QHash<qint64, QVariantMap>;
QVariantMap tableMap(const IdMapTable &table, qint64 id);
