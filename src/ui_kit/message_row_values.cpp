/*
 * Writes a message row's per-control values as dynamic properties and reads them back, each setter
 * pairing with the getter of the same name through the shared prop_set and prop_* helpers.
 * Message, sender and media values go on the control that stands for them, and the has_* flags go
 * on the bubble. A getter never fails: a null object, an unset value or one that does not convert
 * reads as 0, false or an empty string.
 */
#include "ui_kit/message_row_values.h"

#include <QObject>
#include <QVariant>

#include "ui_kit/message_list_values.h"

using namespace rowvalue;

// Setters store the value in the type given, qint64 ids and int sizes, so the getters' conversions
// round-trip exactly.
void set_row_message_id(QObject *control, qint64 messageId) { prop_set(control, kMessageId, messageId); }
void set_row_reply_to_message_id(QObject *control, qint64 messageId) {
    prop_set(control, kReplyToMessageId, messageId);
}
void set_row_sender_user_id(QObject *control, qint64 userId) { prop_set(control, kSenderUserId, userId); }
void set_row_sender_name(QObject *control, const QString &name) { prop_set(control, kSenderName, name); }
void set_row_sender_avatar_path(QObject *control, const QString &path) { prop_set(control, kSenderAvatarPath, path); }
void set_row_sender_photo_small_id(QObject *control, qint64 fileId) { prop_set(control, kSenderPhotoSmallId, fileId); }
void set_row_media_type(QObject *control, const QString &type) { prop_set(control, kMediaType, type); }
void set_row_media_file_id(QObject *control, qint64 fileId) { prop_set(control, kMediaFileId, fileId); }
void set_row_media_name(QObject *control, const QString &name) { prop_set(control, kMediaName, name); }
void set_row_media_path(QObject *control, const QString &path) { prop_set(control, kMediaPath, path); }
// Width and height are stored as int; for example, set_row_media_w(c, 640) stores 640 and
// row_media_w(c) later returns 640.
void set_row_media_w(QObject *control, int w) { prop_set(control, kMediaW, w); }
void set_row_media_h(QObject *control, int h) { prop_set(control, kMediaH, h); }
void set_row_media_thumb_file_id(QObject *control, qint64 fileId) { prop_set(control, kMediaThumbFileId, fileId); }
void set_row_media_thumb_path(QObject *control, const QString &path) { prop_set(control, kMediaThumbPath, path); }
void set_row_media_duration(QObject *control, int seconds) { prop_set(control, kMediaDuration, seconds); }
void set_row_has_media(QObject *bubble, bool on) { prop_set(bubble, kHasMedia, on); }
void set_row_has_voice(QObject *bubble, bool on) { prop_set(bubble, kHasVoice, on); }
void set_row_has_file(QObject *bubble, bool on) { prop_set(bubble, kHasFile, on); }
void set_row_has_links(QObject *bubble, bool on) { prop_set(bubble, kHasLinks, on); }

// Getters read through prop_int64, so a control that was never bound answers 0, the same as a
// stored 0.
qint64 row_message_id(const QObject *control) { return prop_int64(control, kMessageId); }
qint64 row_reply_to_message_id(const QObject *control) { return prop_int64(control, kReplyToMessageId); }
qint64 row_sender_user_id(const QObject *control) { return prop_int64(control, kSenderUserId); }
QString row_sender_name(const QObject *control) { return prop_text(control, kSenderName); }
QString row_sender_avatar_path(const QObject *control) { return prop_text(control, kSenderAvatarPath); }
qint64 row_sender_photo_small_id(const QObject *control) { return prop_int64(control, kSenderPhotoSmallId); }
QString row_media_type(const QObject *control) { return prop_text(control, kMediaType); }
qint64 row_media_file_id(const QObject *control) { return prop_int64(control, kMediaFileId); }
QString row_media_name(const QObject *control) { return prop_text(control, kMediaName); }
QString row_media_path(const QObject *control) { return prop_text(control, kMediaPath); }
// The int sizes come back through the 64-bit reader and are narrowed again; a non-numeric value
// gives 0.
int row_media_w(const QObject *control) { return static_cast<int>(prop_int64(control, kMediaW)); }
int row_media_h(const QObject *control) { return static_cast<int>(prop_int64(control, kMediaH)); }
// The bubble flags fall back to false when the bubble was never bound.
bool row_has_media(const QObject *bubble) { return prop_bool(bubble, kHasMedia); }
bool row_has_voice(const QObject *bubble) { return prop_bool(bubble, kHasVoice); }
bool row_has_file(const QObject *bubble) { return prop_bool(bubble, kHasFile); }
bool row_has_links(const QObject *bubble) { return prop_bool(bubble, kHasLinks); }
