#pragma once
// The message list view's named values: the state its rows are drawn with that belongs to no
// row (the theme, selection mode, the open chat's kind and read mark, the connection, what a
// voice or video message plays, which file the user waits for). They live as dynamic properties
// on the list; this file spells each name once, writes each value through one typed setter and
// reads them all back in read_message_list_state. A writer sets a value and then redraws the
// rows it touches. Every setter does nothing without a list.
#include <QString>
#include <QtGlobal>

class QObject;
class QVariant;

// The property names. Other list views carry the theme flag under the same name.
namespace listvalue {
inline constexpr char kDarkTheme[] = "ui_dark_theme";
inline constexpr char kSelectionMode[] = "ui_selection_mode";
inline constexpr char kReadOutboxMark[] = "chat_last_read_outbox_message_id";
inline constexpr char kConnectionState[] = "td_connection_state";
inline constexpr char kChatType[] = "chat_type";
inline constexpr char kLinkedChatId[] = "linked_chat_id";
inline constexpr char kThreadMode[] = "chat_thread_mode";
inline constexpr char kThreadId[] = "chat_thread_id";
inline constexpr char kFilePendingFileId[] = "file_pending_file_id";
inline constexpr char kFilePendingDownloaded[] = "file_pending_downloaded";
inline constexpr char kFilePendingTotal[] = "file_pending_total";
inline constexpr char kVoicePendingFileId[] = "voice_pending_file_id";
inline constexpr char kVoicePlayingFileId[] = "voice_playing_file_id";
inline constexpr char kVoicePlayPosMs[] = "voice_play_pos_ms";
inline constexpr char kVoicePlayDurMs[] = "voice_play_dur_ms";
inline constexpr char kVoiceMediaState[] = "voice_media_state";
inline constexpr char kVideoNotePlayingMessageId[] = "video_note_playing_message_id";
inline constexpr char kVideoNotePlayingFileId[] = "video_note_playing_file_id";
inline constexpr char kVideoNotePlayPosMs[] = "video_note_play_pos_ms";
inline constexpr char kVideoNotePlayDurMs[] = "video_note_play_dur_ms";
inline constexpr char kVideoNoteMediaState[] = "video_note_media_state";
}  // namespace listvalue

// The values a freshly built message list starts with: the theme given, no selection, no read
// mark, the connection "unknown", nothing playing, fetched or waited for, both players stopped.
void set_message_list_start_values(QObject *list, bool dark);

void set_list_dark_theme(QObject *list, bool dark);
void set_list_selection_mode(QObject *list, bool on);
void set_list_read_outbox_mark(QObject *list, qint64 messageId);
void set_list_connection_state(QObject *list, const QString &state);
void set_list_chat_type(QObject *list, const QString &chatType);
void set_list_linked_chat_id(QObject *list, qint64 chatId);
void set_list_thread_mode(QObject *list, bool on);
void set_list_thread_id(QObject *list, qint64 threadId);
void set_list_file_pending_file_id(QObject *list, qint64 fileId);
void set_list_file_pending_downloaded(QObject *list, qint64 bytes);
void set_list_file_pending_total(QObject *list, qint64 bytes);
void set_list_voice_pending_file_id(QObject *list, qint64 fileId);
void set_list_voice_playing_file_id(QObject *list, qint64 fileId);
void set_list_voice_play_pos_ms(QObject *list, qint64 ms);
void set_list_voice_play_dur_ms(QObject *list, qint64 ms);
void set_list_voice_media_state(QObject *list, int state);
void set_list_video_note_playing_message_id(QObject *list, qint64 messageId);
void set_list_video_note_playing_file_id(QObject *list, qint64 fileId);
void set_list_video_note_play_pos_ms(QObject *list, qint64 ms);
void set_list_video_note_play_dur_ms(QObject *list, qint64 ms);
void set_list_video_note_media_state(QObject *list, int state);

// The message list view's values the rows are drawn with. Read once per bind; without a list
// view every value is its default (dark, nothing pending or playing).
struct MessageListState {
    bool hasList = false;
    bool dark = true;
    bool selectionMode = false;
    qint64 lastReadOutboxId = 0;
    QString connectionState;
    QString chatType;  // trimmed, lower-cased
    qint64 linkedChatId = 0;
    bool threadMode = false;
    qint64 filePendingFileId = 0;
    qint64 filePendingDownloaded = 0;
    qint64 filePendingTotal = 0;
    qint64 voicePendingFileId = 0;
    qint64 voicePlayingFileId = 0;
    qint64 voicePlayPosMs = 0;
    qint64 voicePlayDurMs = 0;
    int voiceMediaState = 0;
    qint64 videoNotePlayingFileId = 0;
    int videoNoteMediaState = 0;
    qint64 videoNotePlayPosMs = 0;
    qint64 videoNotePlayDurMs = 0;
};
MessageListState read_message_list_state(const QObject *list);

// A dynamic property written when there is an object to write it on.
void prop_set(QObject *object, const char *name, const QVariant &value);
// A dynamic property read leniently: missing or not a number gives 0 / false / "".
qint64 prop_int64(const QObject *object, const char *name);
bool prop_bool(const QObject *object, const char *name, bool fallback = false);
QString prop_text(const QObject *object, const char *name);
