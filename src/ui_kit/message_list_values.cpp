/*
 * Stores the message list's shared drawing values as dynamic properties on the list object and
 * reads them all back in one pass. Every typed setter goes through prop_set, which skips a null
 * list. read_message_list_state goes through the lenient prop_* readers, so an unset or
 * unconvertible value arrives as its default instead of failing. set_message_list_start_values
 * gives a new list its first values, and later writers change single values through the setters.
 */
#include "ui_kit/message_list_values.h"

#include <QObject>
#include <QVariant>

using namespace listvalue;

namespace {

// The media players' "stopped" state, the one both start in.
constexpr int kMediaStopped = 4;

}  // namespace

// The chat type, linked chat, thread mode and id, and the pending file's byte counts are not
// written here. On a fresh list they stay unset and read back as "", 0 or false.
void set_message_list_start_values(QObject *list, bool dark) {
    set_list_dark_theme(list, dark);
    set_list_selection_mode(list, false);
    set_list_read_outbox_mark(list, 0);
    set_list_connection_state(list, QStringLiteral("unknown"));
    // These values go straight through prop_set as qint64 zeros, the same type their setters
    // write, so a reader sees one type either way.
    for (const char *name :
         {kVoicePendingFileId, kVoicePlayingFileId, kVoicePlayPosMs, kVoicePlayDurMs, kVideoNotePlayingMessageId,
          kVideoNotePlayingFileId, kVideoNotePlayPosMs, kVideoNotePlayDurMs, kFilePendingFileId})
        prop_set(list, name, qint64(0));
    set_list_voice_media_state(list, kMediaStopped);
    set_list_video_note_media_state(list, kMediaStopped);
}

void set_list_dark_theme(QObject *list, bool dark) { prop_set(list, kDarkTheme, dark); }
void set_list_selection_mode(QObject *list, bool on) { prop_set(list, kSelectionMode, on); }
void set_list_read_outbox_mark(QObject *list, qint64 messageId) { prop_set(list, kReadOutboxMark, messageId); }
void set_list_connection_state(QObject *list, const QString &state) { prop_set(list, kConnectionState, state); }
void set_list_chat_type(QObject *list, const QString &chatType) { prop_set(list, kChatType, chatType); }
void set_list_linked_chat_id(QObject *list, qint64 chatId) { prop_set(list, kLinkedChatId, chatId); }
void set_list_thread_mode(QObject *list, bool on) { prop_set(list, kThreadMode, on); }
void set_list_thread_id(QObject *list, qint64 threadId) { prop_set(list, kThreadId, threadId); }
void set_list_file_pending_file_id(QObject *list, qint64 fileId) { prop_set(list, kFilePendingFileId, fileId); }
void set_list_file_pending_downloaded(QObject *list, qint64 bytes) { prop_set(list, kFilePendingDownloaded, bytes); }
void set_list_file_pending_total(QObject *list, qint64 bytes) { prop_set(list, kFilePendingTotal, bytes); }
void set_list_voice_pending_file_id(QObject *list, qint64 fileId) { prop_set(list, kVoicePendingFileId, fileId); }
void set_list_voice_playing_file_id(QObject *list, qint64 fileId) { prop_set(list, kVoicePlayingFileId, fileId); }
void set_list_voice_play_pos_ms(QObject *list, qint64 ms) { prop_set(list, kVoicePlayPosMs, ms); }
void set_list_voice_play_dur_ms(QObject *list, qint64 ms) { prop_set(list, kVoicePlayDurMs, ms); }
void set_list_voice_media_state(QObject *list, int state) { prop_set(list, kVoiceMediaState, state); }
void set_list_video_note_playing_message_id(QObject *list, qint64 messageId) {
    prop_set(list, kVideoNotePlayingMessageId, messageId);
}
void set_list_video_note_playing_file_id(QObject *list, qint64 fileId) {
    prop_set(list, kVideoNotePlayingFileId, fileId);
}
void set_list_video_note_play_pos_ms(QObject *list, qint64 ms) { prop_set(list, kVideoNotePlayPosMs, ms); }
void set_list_video_note_play_dur_ms(QObject *list, qint64 ms) { prop_set(list, kVideoNotePlayDurMs, ms); }
void set_list_video_note_media_state(QObject *list, int state) { prop_set(list, kVideoNoteMediaState, state); }

// Qt turns a name the object does not declare into a dynamic property; a null object is skipped
// without a write.
void prop_set(QObject *object, const char *name, const QVariant &value) {
    if (object) object->setProperty(name, value);
}

// A stored value that does not convert to a number, such as the text "abc", reads as 0 just like a
// missing one; "42" reads as 42.
qint64 prop_int64(const QObject *object, const char *name) {
    if (!object) return 0;
    const QVariant v = object->property(name);
    if (!v.isValid()) return 0;
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    return ok ? n : 0;
}

// Only a missing value takes the fallback; a stored one goes through QVariant::toBool whatever its
// type.
bool prop_bool(const QObject *object, const char *name, bool fallback) {
    if (!object) return fallback;
    const QVariant v = object->property(name);
    return v.isValid() ? v.toBool() : fallback;
}

QString prop_text(const QObject *object, const char *name) {
    return object ? object->property(name).toString() : QString();
}

// Without a list the result keeps hasList false and every field at its default. The theme reads as
// dark when it was never written, unlike the other flags. The thread id and the video message's
// playing message id are written by setters but not carried into the result.
MessageListState read_message_list_state(const QObject *list) {
    MessageListState s;
    if (!list) return s;
    s.hasList = true;
    s.dark = prop_bool(list, kDarkTheme, true);
    s.selectionMode = prop_bool(list, kSelectionMode, false);
    s.lastReadOutboxId = prop_int64(list, kReadOutboxMark);
    s.connectionState = prop_text(list, kConnectionState);
    s.chatType = prop_text(list, kChatType).trimmed().toLower();
    s.linkedChatId = prop_int64(list, kLinkedChatId);
    s.threadMode = prop_bool(list, kThreadMode, false);
    s.filePendingFileId = prop_int64(list, kFilePendingFileId);
    s.filePendingDownloaded = prop_int64(list, kFilePendingDownloaded);
    s.filePendingTotal = prop_int64(list, kFilePendingTotal);
    s.voicePendingFileId = prop_int64(list, kVoicePendingFileId);
    s.voicePlayingFileId = prop_int64(list, kVoicePlayingFileId);
    s.voicePlayPosMs = prop_int64(list, kVoicePlayPosMs);
    s.voicePlayDurMs = prop_int64(list, kVoicePlayDurMs);
    // The media states are written as int, so narrowing the qint64 read back loses nothing.
    s.voiceMediaState = static_cast<int>(prop_int64(list, kVoiceMediaState));
    s.videoNotePlayingFileId = prop_int64(list, kVideoNotePlayingFileId);
    s.videoNoteMediaState = static_cast<int>(prop_int64(list, kVideoNoteMediaState));
    s.videoNotePlayPosMs = prop_int64(list, kVideoNotePlayPosMs);
    s.videoNotePlayDurMs = prop_int64(list, kVideoNotePlayDurMs);
    return s;
}
