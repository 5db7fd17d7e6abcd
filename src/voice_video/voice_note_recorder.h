#pragma once
// The composer's recorder in the program: voice messages on a VoiceRecordThread into
// "cache/voice-out" of the application data folder, and video messages through the cameras
// into "cache/video-notes" (video_note_capture.h).
//
// A stop waits at most 3 s for the recorder thread, and so does a start for a thread left
// from before or one that failed to set up: a capture driver that blocks must not freeze the
// interface. A thread that has not ended by then is left to delete itself when it ends, and
// its recording counts as failed.
#include "voice_video/composer_recorder.h"
#include "voice_video/video_note_capture.h"

#include <QPointer>

#include <memory>

class VoiceRecordThread;

class VoiceNoteRecorder : public ComposerRecorder {
    Q_OBJECT
public:
    static constexpr int kReadyTimeoutMs = 2000;
    static constexpr unsigned long kStopTimeoutMs = 3000;

    // Its "voice_rec: ..." lines go out as logLine; playbackMustStop comes before the
    // microphone or the camera opens.
    explicit VoiceNoteRecorder(QString dataDir, QObject *parent = nullptr);
    ~VoiceNoteRecorder() override;

    static QString outputFolderFor(const QString &dataDir);

    bool startVoice(QString *error) override;
    RecordedClip stopVoice() override;

    bool hasCamera() const override { return true; }
    void attachVideoNote(bb::cascades::Container *box, bb::cascades::ForeignWindowControl *viewfinder,
                         bb::cascades::multimedia::Camera *camera) override;
    void startVideoNote(qint64 chatId, qint64 replyId) override;
    // A capture being discarded has ended for the composer, while the camera finishes its file.
    bool videoNoteCapturing() const override { return m_video && m_video->active() && !m_video->discarding(); }
    bool videoNoteRecording() const override { return m_video && m_video->recording(); }
    void stopVideoNote(bool send) override;

private:
    // Stops a thread and deletes it, or, when it does not end within the limit, has it delete
    // itself once it ends. True when it ended in time.
    bool finishThread(unsigned long timeoutMs);

    QString m_dataDir;
    QString m_folder;
    std::unique_ptr<VideoNoteCapture> m_video;
    QPointer<VoiceRecordThread> m_thread;
};
