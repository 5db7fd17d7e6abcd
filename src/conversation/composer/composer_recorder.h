#pragma once
// What the composer's hold-to-record gesture needs of the media side: one voice recording or
// one video-message capture at a time, started and stopped on the interface thread. The
// program uses VoiceNoteRecorder (src/voice_video); tests drive the gesture against a fake.
#include <QString>
#include <QtGlobal>

#include <functional>

namespace bb::cascades {
class Container;
class ForeignWindowControl;
namespace multimedia {
class Camera;
}
}  // namespace bb::cascades

// What a video-message capture tells the composer: toasts, that its state changed (the action
// icon and the record panel follow) and the clip to send, with the chat and reply target taken
// when the capture started.
struct VideoNoteEvents {
    std::function<void(const QString &)> toast;
    std::function<void()> changed;
    std::function<void(qint64 chatId, qint64 replyId, const QString &path)> send;
};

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

    // Video messages: a capture first opens the camera and records once the camera runs; its
    // stop may end later, when the camera has finished the file.
    virtual bool hasCamera() const = 0;
    // The capture box with the surfaces the cameras draw into, and where the capture reports.
    virtual void attachVideoNote(bb::cascades::Container *box, bb::cascades::ForeignWindowControl *viewfinder,
                                 bb::cascades::multimedia::Camera *camera, VideoNoteEvents events) = 0;
    virtual void startVideoNote(qint64 chatId, qint64 replyId) = 0;
    // A capture runs (from its start to its end or tear-down).
    virtual bool videoNoteCapturing() const = 0;
    // The camera has started recording the running capture.
    virtual bool videoNoteRecording() const = 0;
    // The clip goes to `events.send` when send is true, else it is deleted.
    virtual void stopVideoNote(bool send) = 0;
};
