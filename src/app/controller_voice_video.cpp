// Voice and video-note playback meeting the files part: the viewers stop the voice and inline
// video-note players.
#include "app/controller.h"

#include "conversation/conversation_voice_video.h"
#include "files/files_part.h"

void DuVezudOzoda::connectVoiceVideoToFiles() {
    ConversationVoiceVideo *media = m_voiceVideoPart.get();
    connect(m_filesPart.get(), &FilesPart::voicePlaybackMustStop, media,
            [media] { media->voice().stopVoicePlayback(); });
    connect(m_filesPart.get(), &FilesPart::videoNotePlaybackMustStop, media,
            [media] { media->videoNotes().stopVideoNotePlayback(); });
}

void DuVezudOzoda::stopVideoNotePlayback() {
    if (m_voiceVideoPart) m_voiceVideoPart->videoNotes().stopVideoNotePlayback();
}
