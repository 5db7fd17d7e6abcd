#pragma once
// The composer's action button on its media side: a hold of 200 ms on an empty composer starts
// a voice recording or, in video mode, a video-message capture (a tap switches between the
// two); sliding up locks the recording, and a release (or, locked, a tap) sends it. A voice
// message goes out as "sendvoice64" with its length in seconds, a clip as "sendvideonote64"
// (or, above 12582912 bytes, "sendfile64") to the chat it was recorded in. A voice recording
// or a video-message capture ends unsent when its chat is left (back, another chat, a comment
// thread): a locked one sent on the way out would be a message the user never confirmed, and
// one kept running would record on with nothing on screen saying so and be sent by a tap in the
// next chat. The record panel shows what runs. The recording itself is the recorder's (ComposerRecorder).
//
// The composer owns it and hands it itself: the text typed, the edit under way, the reply
// target and the send of a tap belong there.
#include "conversation/composer/hold_timer.h"
#include "ui_kit/open_chat.h"
#include "ui_kit/part_context.h"
#include "voice_video/composer_recorder.h"

#include <QObject>
#include <QPointF>

#include <memory>

class ComposerController;

namespace bb::cascades {
class TouchEvent;
}

class ComposerRecording : public QObject {
    Q_OBJECT
public:
    // holdTimer: null for a QTimer.
    ComposerRecording(PartContext &context, const OpenChat &openChat, ComposerController &composer, float uiScale,
                      std::unique_ptr<ComposerRecorder> recorder, std::unique_ptr<HoldTimer> holdTimer);
    ~ComposerRecording() override;

    bool voiceRecording() const { return m_voiceRecording; }
    bool videoNoteCapturing() const { return m_videoNoteCapturing; }
    // A hold records a video message (else a voice message).
    bool videoNoteMode() const { return m_videoNoteMode; }
    void setVideoNoteMode(bool on) { m_videoNoteMode = on; }
    bool recordLocked() const { return m_recordLocked; }
    bool actionPressed() const { return m_actionPressed; }

    void startVoiceRecording();
    void stopVoiceRecording(bool send);
    // Ends a voice recording or a video-message capture without sending it.
    void discardRecording();
    // The open chat is left (or replaced): a voice recording or a video-message capture made in
    // it ends unsent, and a press that has not started one yet starts none.
    void leaveChat();
    void startVideoNoteCapture();
    void stopVideoNoteCapture(bool send);
    // Sends a recorded clip to the chat it was recorded in: a video note up to 12582912 bytes,
    // a file above.
    void sendVideoNoteFile(qint64 chatId, qint64 replyId, const QString &path);
    void toggleComposerVideoNoteMode();
    void updateVoiceRecordPanel();

signals:
    // A clip went into the open chat (the one it was recorded in).
    void sentIntoOpenChat();

public slots:
    void onComposerActionTouch(bb::cascades::TouchEvent *event);
    void onVoiceRecordHoldTimeout();

private:
    void handleActionRelease(bool up, const QPointF &at);
    void onVideoNoteCaptureChanged();
    bool sent(SendResult result) const { return result == SendResult::Sent || result == SendResult::Held; }

    PartContext &m_context;
    const OpenChat &m_openChat;
    ComposerController &m_composer;
    float m_scale;
    std::unique_ptr<ComposerRecorder> m_recorder;
    std::unique_ptr<HoldTimer> m_holdTimer;

    bool m_actionPressed = false;
    QPointF m_pressPosition;
    bool m_holdArmed = false;
    bool m_holdStartedRecording = false;
    bool m_recordLocked = false;
    bool m_voiceRecording = false;
    // Where the running voice recording goes: the chat and the reply target of its start.
    qint64 m_voiceChatId = 0;
    qint64 m_voiceReplyId = 0;
    // stopVoiceRecording runs; a second stop meanwhile does nothing.
    bool m_voiceStopInProgress = false;
    bool m_videoNoteCapturing = false;
    bool m_videoNoteStarting = false;
    // The chat the running capture was started in (its clip goes there).
    qint64 m_videoNoteChatId = 0;
    bool m_videoNoteMode = false;
};
