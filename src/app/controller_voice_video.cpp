// Voice and video-note playback meeting the files part: the arrival of a file runs the pending
// voice and the waiting video note in their places of the arrival order, and the viewers stop
// the voice and inline video-note players.
#include "app/controller.h"

#include "conversation/conversation_voice_video.h"
#include "files/files_part.h"

void DuVezudOzoda::connectVoiceVideoToFiles() {
    ConversationVoiceVideo *media = m_voiceVideoPart.get();
    FilesPart *files = m_filesPart.get();
    media->videoNoteArrivalIntent = [files](qint64 fileId, qint64 messageId) {
        files->intents.videoNoteOnArrival.insert(fileId, messageId);
    };
    FilesPart::PlaybackSteps &steps = files->playback;
    steps.voicePendingFileId = [media] { return media->voice().voicePendingFileId; };
    steps.startVoicePlayback = [media](qint64 fileId, const QString &path) {
        media->voice().startVoicePlayback(fileId, path);
    };
    steps.startVideoNotePlayback = [media](qint64 messageId, qint64 fileId, const QString &path) {
        media->videoNotes().startVideoNotePlayback(messageId, fileId, path);
    };
    steps.stopVoicePlayback = [media] { media->voice().stopVoicePlayback(); };
    steps.stopInlinePlayback = [media] { media->videoNotes().stopVideoNotePlayback(); };
}

void DuVezudOzoda::stopVideoNotePlayback() {
    if (m_voiceVideoPart) m_voiceVideoPart->videoNotes().stopVideoNotePlayback();
}
