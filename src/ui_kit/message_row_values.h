#pragma once
// The values a message row's controls carry for the touch handler and the video-message player:
// which message a tapped control stands for, the sender behind an avatar, the media behind a
// box, a voice row or a file row, and which taps a bubble leaves to its parts. The binders
// write them on every bind through the setters here and the readers take them back through the
// getters, so each name is spelled in this file only. Every setter does nothing without a
// control; every getter reads a missing control or value as 0, false or "".
#include <QString>
#include <QtGlobal>

class QObject;

namespace rowvalue {
inline constexpr char kMessageId[] = "message_id";
inline constexpr char kReplyToMessageId[] = "reply_to_message_id";
inline constexpr char kSenderUserId[] = "sender_user_id";
inline constexpr char kSenderName[] = "sender_name";
inline constexpr char kSenderAvatarPath[] = "sender_avatar_path";
inline constexpr char kSenderPhotoSmallId[] = "sender_photo_small_id";
inline constexpr char kMediaType[] = "media_type";
inline constexpr char kMediaFileId[] = "media_file_id";
inline constexpr char kMediaName[] = "media_name";
inline constexpr char kMediaPath[] = "media_path";
inline constexpr char kMediaW[] = "media_w";
inline constexpr char kMediaH[] = "media_h";
inline constexpr char kMediaThumbFileId[] = "media_thumb_file_id";
inline constexpr char kMediaThumbPath[] = "media_thumb_path";
inline constexpr char kMediaDuration[] = "media_duration";
inline constexpr char kHasMedia[] = "has_media";
inline constexpr char kHasVoice[] = "has_voice";
inline constexpr char kHasFile[] = "has_file";
inline constexpr char kHasLinks[] = "has_links";
}  // namespace rowvalue

void set_row_message_id(QObject *control, qint64 messageId);
void set_row_reply_to_message_id(QObject *control, qint64 messageId);
void set_row_sender_user_id(QObject *control, qint64 userId);
void set_row_sender_name(QObject *control, const QString &name);
void set_row_sender_avatar_path(QObject *control, const QString &path);
void set_row_sender_photo_small_id(QObject *control, qint64 fileId);
void set_row_media_type(QObject *control, const QString &type);
void set_row_media_file_id(QObject *control, qint64 fileId);
void set_row_media_name(QObject *control, const QString &name);
void set_row_media_path(QObject *control, const QString &path);
void set_row_media_w(QObject *control, int w);
void set_row_media_h(QObject *control, int h);
void set_row_media_thumb_file_id(QObject *control, qint64 fileId);
void set_row_media_thumb_path(QObject *control, const QString &path);
void set_row_media_duration(QObject *control, int seconds);
void set_row_has_media(QObject *bubble, bool on);
void set_row_has_voice(QObject *bubble, bool on);
void set_row_has_file(QObject *bubble, bool on);
void set_row_has_links(QObject *bubble, bool on);

qint64 row_message_id(const QObject *control);
qint64 row_reply_to_message_id(const QObject *control);
qint64 row_sender_user_id(const QObject *control);
QString row_sender_name(const QObject *control);
QString row_sender_avatar_path(const QObject *control);
qint64 row_sender_photo_small_id(const QObject *control);
QString row_media_type(const QObject *control);
qint64 row_media_file_id(const QObject *control);
QString row_media_name(const QObject *control);
QString row_media_path(const QObject *control);
int row_media_w(const QObject *control);
int row_media_h(const QObject *control);
bool row_has_media(const QObject *bubble);
bool row_has_voice(const QObject *bubble);
bool row_has_file(const QObject *bubble);
bool row_has_links(const QObject *bubble);
