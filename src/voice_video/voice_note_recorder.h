#pragma once
// The composer's recorder in the program: voice messages on a VoiceRecordThread into
// "cache/voice-out" of the application data folder, and video messages through the camera
// library into "cache/video-notes" (video_note_camapi.h).
//
// A stop waits at most 3 s for the recorder thread. A thread that has not ended by then is
// left to delete itself when it ends, and the recording counts as failed.
#include "conversation/composer/composer_recorder.h"

#include "voice_video/video_note_camapi.h"

#include <QPointer>
#include <QTimer>

#include <functional>

class VoiceRecordThread;

class VoiceNoteRecorder : public ComposerRecorder {
public:
    static constexpr int kReadyTimeoutMs = 2000;
    static constexpr unsigned long kStopTimeoutMs = 3000;

    // log: the on-screen log's lines ("voice_rec: ..."); stopPlayers: ends voice and inline
    // video-message playback before the microphone opens.
    VoiceNoteRecorder(QString dataDir, std::function<void(const QString &)> log, std::function<void()> stopPlayers);
    ~VoiceNoteRecorder() override;

    static QString outputFolderFor(const QString &dataDir);

    bool startVoice(QString *error) override;
    RecordedClip stopVoice() override;

    // Called when a video message reaches its limits (59500 ms or 12058624 bytes): the owner
    // stops the capture and sends it.
    std::function<void()> onVideoNoteLimit;
    static constexpr int kVideoNoteMaxMs = 59500;
    static constexpr qint64 kVideoNoteMaxBytes = 12058624;

    bool hasCamera() const override { return true; }
    bool startVideoNote(QString *error) override;
    bool videoNoteRecording() const override { return m_camera.recording(); }
    RecordedClip stopVideoNote() override;

private:
    void videoNoteLimitReached();
    // Stops a thread and deletes it, or, when it does not end within the limit, has it delete
    // itself once it ends. True when it ended in time.
    bool finishThread(unsigned long timeoutMs);

    QString m_dataDir;
    QString m_folder;
    VideoNoteCamApiCapture m_camera;
    // The length limit and the 500 ms size poll of a running video message.
    QTimer m_maxTimer, m_sizeTimer;
    std::function<void(const QString &)> m_log;
    std::function<void()> m_stopPlayers;
    QPointer<VoiceRecordThread> m_thread;
};
