#pragma once
// What the composer's hold-to-record gesture needs of the media side: one voice recording or
// one video-message capture at a time, started and stopped on the interface thread. The
// program uses VoiceNoteRecorder; tests drive the gesture against a fake. What the recorder
// has to tell comes as signals, which the composer connects.
#include <QObject>
#include <QString>
#include <QtGlobal>

namespace bb::cascades {
class Container;
class ForeignWindowControl;
namespace multimedia {
class Camera;
}
}  // namespace bb::cascades

// The file a stopped recording left (empty when it failed) and its length.
struct RecordedClip {
    QString path;
    // In 48 kHz samples; -1 when unknown (a recorder that did not stop in time).
    qint64 sampleCount = 0;
    QString error;  // why nothing usable was recorded; empty on success
};

class ComposerRecorder : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ComposerRecorder() override = default;

    // Starts a voice recording; false with a text for the user when it cannot start.
    virtual bool startVoice(QString *error) = 0;
    // Stops the running voice recording and waits until its file is complete.
    virtual RecordedClip stopVoice() = 0;

    // Video messages: a capture first opens the camera and records once the camera runs; its
    // stop may end later, when the camera has finished the file.
    virtual bool hasCamera() const = 0;
    // The capture box with the surfaces the cameras draw into.
    virtual void attachVideoNote(bb::cascades::Container *box, bb::cascades::ForeignWindowControl *viewfinder,
                                 bb::cascades::multimedia::Camera *camera) = 0;
    virtual void startVideoNote(qint64 chatId, qint64 replyId) = 0;
    // A capture runs (from its start to its end or tear-down, or to a stop without sending).
    virtual bool videoNoteCapturing() const = 0;
    // The camera has started recording the running capture.
    virtual bool videoNoteRecording() const = 0;
    // The clip goes out with videoNoteClipReady when send is true, else it is deleted.
    virtual void stopVideoNote(bool send) = 0;

signals:
    // A line for the on-screen log, without its line feed ("voice_rec: ...", "ui: video_note ...").
    void logLine(const QString &line);
    // The microphone or the camera is about to open: voice and video-message playback stop.
    void playbackMustStop();
    // What a video-message capture tells the composer: toasts, that its state changed (the
    // action icon and the record panel follow) and the clip to send, with the chat and reply
    // target taken when the capture started.
    void videoNoteToast(const QString &text);
    void videoNoteChanged();
    void videoNoteClipReady(qint64 chatId, qint64 replyId, const QString &path);
};
