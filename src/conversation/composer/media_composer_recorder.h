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
    bool startVideoNote(QString *error) override;
    bool videoNoteRecording() const override { return false; }
    RecordedClip stopVideoNote() override { return {}; }

private:
    QString m_outputFolder;
    std::unique_ptr<VoiceRecordThread> m_thread;
};
