#pragma once
// Voice and video messages in the open chat: it owns voice and inline video-note playback
// (src/voice_video) over the conversation's chat page and rows, answers the message item
// provider's voice and video-note taps and stops playback when the interface leaves the
// foreground, on low memory, when the list is emptied, when the conversation asks (a
// recording starts, a chat is left) and when the login is lost. The arrival of a file plays
// the voice message the user waits for, and a video message whose arrival intent it recorded
// with the files. The two players stop each other.
#include "ui_kit/part_context.h"
#include "voice_video/video_note_playback.h"
#include "voice_video/voice_playback.h"

#include <QObject>

#include <memory>

class ConversationController;

class ConversationVoiceVideo : public QObject {
    Q_OBJECT
public:
    ConversationVoiceVideo(PartContext &context, ConversationController &conversation);
    ~ConversationVoiceVideo() override;

    VoicePlayback &voice() { return *m_voice; }
    VideoNotePlayback &videoNotes() { return *m_videoNotes; }

public slots:
    // The mutual stops: everything that plays ends (a recording or a call starts, a page opens).
    void stopAllPlayback();

private:
    std::unique_ptr<VoicePlayback> m_voice;
    std::unique_ptr<VideoNotePlayback> m_videoNotes;
};
