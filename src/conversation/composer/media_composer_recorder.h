#pragma once
// The program's recorder for the composer: voice messages through the voice recorder thread of
// the media library (Opus and OpenAL loaded at run time). This build has no camera, so a
// video-message capture never starts.
#include "conversation/composer/composer_recorder.h"

#include <memory>

class VoiceRecordThread;

class MediaComposerRecorder : public ComposerRecorder {
public:
    // outputFolder: where the recordings are written (created when missing).
    explicit MediaComposerRecorder(QString outputFolder);
    ~MediaComposerRecorder() override;

    bool startVoice(QString *error) override;
    RecordedClip stopVoice() override;

    bool hasCamera() const override { return false; }
    void attachVideoNote(bb::cascades::Container *, bb::cascades::ForeignWindowControl *,
                         bb::cascades::multimedia::Camera *, VideoNoteEvents) override {}
    void startVideoNote(qint64, qint64) override {}
    bool videoNoteCapturing() const override { return false; }
    bool videoNoteRecording() const override { return false; }
    void stopVideoNote(bool) override {}

private:
    QString m_outputFolder;
    std::unique_ptr<VoiceRecordThread> m_thread;
};
