#pragma once
// What the composer's hold-to-record gesture needs of the media side: one voice recording or
// one video-message capture at a time, started and stopped on the interface thread. The
// program uses MediaComposerRecorder; tests drive the gesture against a fake.
#include <QString>
#include <QtGlobal>

// The file a stopped recording left (empty when it failed) and its length.
struct RecordedClip {
    QString path;
    qint64 durationMs = 0;
    QString error;  // why nothing usable was recorded; empty on success
};

class ComposerRecorder {
public:
    virtual ~ComposerRecorder() = default;

    // Starts a voice recording; false with a text for the user when it cannot start.
    virtual bool startVoice(QString *error) = 0;
    // Stops the running voice recording and waits until its file is complete.
    virtual RecordedClip stopVoice() = 0;

    // Video messages: a capture first opens the camera and records once the camera runs.
    virtual bool hasCamera() const = 0;
    virtual bool startVideoNote(QString *error) = 0;
    // The camera has started recording the running capture.
    virtual bool videoNoteRecording() const = 0;
    virtual RecordedClip stopVideoNote() = 0;
};
