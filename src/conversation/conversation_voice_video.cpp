/*
 * Wires the open chat's voice and video-note players to the conversation. It builds both over the
 * chat screen's surfaces and the messages list, and it makes each player stop the other when it is
 * about to play. It gives voice playback a duration lookup over the history rows and routes taps
 * from the item provider's touch handler. It forwards the players' redraw requests to the history.
 * Both players stop on a history clear, on going to the background, on low memory, on a login
 * reset and when the controller asks; a file arrival starts a waiting voice message or a due video
 * note.
 */
#include "conversation/conversation_voice_video.h"

#include "conversation/conversation_controller.h"
#include "conversation/history/message_history.h"
#include "conversation/history/message_rows.h"
#include "messages/message_item_provider.h"
#include "ui_kit/file_transfers.h"
#include "ui_kit/value_maps.h"

#include <bb/cascades/datamodel.h>

#include <bb/cascades/container.h>
#include <bb/cascades/listview.h>

#include <QPointer>

ConversationVoiceVideo::ConversationVoiceVideo(PartContext &context, ConversationController &conversation) {
    ChatScreen &screen = conversation.chatScreen();
    m_voice = std::make_unique<VoicePlayback>(context, conversation.messagesList());
    // The round box the item provider bound last for the message.
    QPointer<MessageItemProvider> provider = conversation.messageItemProvider();
    // The box lookup holds the provider as a QPointer, so once the provider is destroyed it yields
    // nullptr instead of reaching a dangling object.
    m_videoNotes = std::make_unique<VideoNotePlayback>(
        context,
        VideoNotePlayback::Surfaces{screen.videoNoteOverlayRoot, screen.videoNoteOverlayBox,
                                    conversation.messagesList()},
        [provider](qint64 messageId) { return provider ? provider->videoNoteBox(messageId) : nullptr; });
    VoicePlayback *voice = m_voice.get();
    VideoNotePlayback *videoNotes = m_videoNotes.get();
    // Each player's aboutToPlay is connected to the other's stop, so starting either one ends the
    // other.
    connect(voice, &VoicePlayback::aboutToPlay, videoNotes, &VideoNotePlayback::stopVideoNotePlayback);
    connect(videoNotes, &VideoNotePlayback::aboutToPlay, voice, &VoicePlayback::stopVoicePlayback);
    MessageHistory &history = conversation.history();
    // A voice's decode is bounded by the duration its message states.
    m_voice->setMessageDurationLookup([rows = QPointer<MessageHistory>(&history)](qint64 fileId) {
        bb::cascades::ArrayDataModel *model = rows ? rows->model() : nullptr;
        const int n = model ? model->size() : 0;
        for (int i = 0; i < n; ++i) {
            const QVariantMap row = model->value(i).toMap();
            if (rowInt(row, rowkey::mediaFileId) == fileId) return int(rowInt(row, rowkey::mediaDuration));
        }
        return 0;
    });
    connect(voice, &VoicePlayback::rowsShowingFileChanged, &history, &MessageHistory::touchRowsShowingFile);
    connect(videoNotes, &VideoNotePlayback::rowsShowingFileChanged, &history, &MessageHistory::touchRowsShowingFile);
    // Taps are connected only if the provider exists when this object is built; no later
    // connection is made here.
    if (provider) {
        const MessageTouchHandler *taps = provider->touchHandler();
        connect(taps, &MessageTouchHandler::voiceTapped, voice, &VoicePlayback::onVoiceTapped);
        connect(taps, &MessageTouchHandler::videoNoteTapped, videoNotes, &VideoNotePlayback::onVideoNoteTapped);
    }
    // Another chat (or the same one again) fills the list from scratch: what played ends.
    connect(&history, &MessageHistory::historyCleared, this, &ConversationVoiceVideo::stopAllPlayback);
    // Only the switch to the background stops playback; coming back to the foreground resumes
    // nothing.
    context.registerForegroundHandler([this](bool foreground) {
        if (!foreground) stopAllPlayback();
    });
    context.registerLowMemoryHandler([this] { stopAllPlayback(); });
    context.registerLoginResetHandler([this](bool) { stopAllPlayback(); });
    // The voice message the user waits for plays as soon as it is here, and so does a video
    // message recorded as due on arrival.
    FileTransfers &files = context.files();
    connect(&files, &FileTransfers::arrived, this, [this](qint64 fileId, const QString &path) {
        // Only the file the voice player marked as pending starts, and only when a regular file is
        // at the path; every other arrival is ignored here.
        if (m_voice->voicePendingFileId == fileId && isRegularFileAt(path)) m_voice->startVoicePlayback(fileId, path);
    });
    connect(&files, &FileTransfers::videoNoteDue, this, [this](qint64 messageId, qint64 fileId, const QString &path) {
        if (isRegularFileAt(path)) m_videoNotes->startVideoNotePlayback(messageId, fileId, path);
    });
    connect(&conversation, &ConversationController::mediaPlaybackMustStop, this,
            &ConversationVoiceVideo::stopAllPlayback);
}

ConversationVoiceVideo::~ConversationVoiceVideo() = default;

// Both stops run every time, whichever player is playing, voice first.
void ConversationVoiceVideo::stopAllPlayback() {
    m_voice->stopVoicePlayback();
    m_videoNotes->stopVideoNotePlayback();
}
