#pragma once
// A video message's capture in the chat page's capture box, from the hold on the record button
// to the clip handed over for sending. The camera library is tried first (video_note_camapi.h);
// when any of its steps fails the toolkit's camera control takes over: it opens, takes settings
// (video mode, the capture folder as its roll path, a size with a longer side of at most 280),
// starts its viewfinder and records, each step answered by a signal.
//
// A recording stops by itself at 59500 ms or when its file reaches 12058624 bytes (polled every
// 500 ms), and is sent. A stop asked of the camera control ends when the control reports the
// stopped file; a control that stays silent for 5 s is closed and the capture torn down, so
// that capture and voice recording work again: the file of a clip to send is kept, that of a
// discarded one deleted. A capture that fails, or ends
// before recording, leaves no empty "cap-" folder behind.
//
// Every step writes a "ui: video_note ..." line to standard error; failures the user should
// know about come as toasts (toastRequested), some also in the on-screen log (logLine).
#include "voice_video/video_note_camapi.h"

#include <bb/cascades/multimedia/CameraTypes.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTimer>

namespace bb::cascades {
class Container;
class ForeignWindowControl;
namespace multimedia {
class Camera;
class CameraSettings;
}  // namespace multimedia
}  // namespace bb::cascades

// The toolkit camera's capture size: among the offered sizes with a longer side of at most 280
// the largest area (the first of equals), else the smallest area; -1 x -1 when none is usable.
QSize pick_video_note_capture_size(const QList<QSize> &offered);

class VideoNoteCapture : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxRecordingMs = 59500;
    static constexpr int kSizePollMs = 500;
    static constexpr qint64 kSizeStopBytes = 12058624;
    static constexpr int kStopWaitMs = 5000;

    explicit VideoNoteCapture(QString dataDir, QObject *parent = nullptr);
    ~VideoNoteCapture() override;

    // The capture box, the camera library's viewfinder window and the camera control inside it;
    // the control's signals are connected here.
    void setSurfaces(bb::cascades::Container *box, bb::cascades::ForeignWindowControl *viewfinder,
                     bb::cascades::multimedia::Camera *camera);

    // Starts a capture for the chat (and reply target) given; nothing when one runs.
    void startVideoNoteCapture(qint64 chatId, qint64 replyId);
    bool startVideoNoteCaptureCamApi(qint64 chatId, qint64 replyId);
    // Ends the running capture: the clip is sent when send is true, else deleted. With the camera
    // control recording, the end comes with its videoCaptureStopped.
    void stopVideoNoteCapture(bool send);
    // Tears the capture down without sending anything.
    void cleanupVideoNoteCaptureUi();

    QSize pickVideoNoteCaptureResolution() const;
    QString videoNoteOutputDir() const;

    bool active() const { return videoNoteCaptureActive; }
    bool recording() const { return videoNoteRecording; }
    bool stopRequested() const { return videoNoteStopRequested; }
    // A stop without sending waits for the camera control: for the user the capture has ended
    // (its box is hidden), and the file goes once the control has finished it.
    bool discarding() const { return videoNoteStopRequested && !videoNoteSendOnStop; }
    const QString &captureDir() const { return videoNoteCaptureDir; }
    const QString &captureFile() const { return videoNoteCaptureFile; }

signals:
    // What the capture tells its owner: toasts, on-screen log lines (without their line feed),
    // the players to stop before the camera opens, every change of state (icon and record
    // panel follow) and the clip to send to the chat and reply target taken at the start.
    void toastRequested(const QString &text);
    void logLine(const QString &line);
    void playbackMustStop();
    void changed();
    void clipReady(qint64 chatId, qint64 replyId, const QString &path);

public slots:
    void onVideoNoteCameraOpened();
    void onVideoNoteCameraOpenFailed(bb::cascades::multimedia::CameraError::Type error);
    void onVideoNoteViewfinderStarted();
    void onVideoNoteViewfinderStartFailed(bb::cascades::multimedia::CameraError::Type error);
    void onVideoNoteCaptureStarted();
    void onVideoNoteCaptureFailed(bb::cascades::multimedia::CameraError::Type error);
    void onVideoNoteCaptureStopped(const QString &fileName);
    void onVideoNoteMaxTimeout();
    void onVideoNoteSizeTimeout();
    void onVideoNoteStopWaitTimeout();

private:
    void prepareCapture(qint64 chatId, qint64 replyId);
    void takeTarget(qint64 chatId, qint64 replyId);
    void showCameraControl(bool cameraControl);
    void stopTimers();
    void closeCameraControl();
    void clearCaptureState();
    void failCameraStep(const QString &logText, const QString &toast);
    QString recordedFile() const;

    QString m_dataDir;

    bool videoNoteCaptureActive = false;
    bool videoNoteRecording = false;
    bool videoNoteSendOnStop = false;
    bool videoNoteStopRequested = false;
    qint64 videoNoteCaptureChatId = 0;
    qint64 videoNoteCaptureReplyId = 0;
    QString videoNoteCaptureDir;
    QString videoNoteCaptureFile;
    qint64 videoNoteCaptureStartMs = 0;
    bool videoNoteUseCamApi = true;
    bool videoNoteCamHandleOpen = false;
    VideoNoteCamApiCapture m_camApi;  // holds the camera library's handle

    QPointer<bb::cascades::Container> videoNoteCaptureBox;
    QPointer<bb::cascades::ForeignWindowControl> videoNoteViewfinder;
    QPointer<bb::cascades::multimedia::Camera> videoNoteCamera;
    bb::cascades::multimedia::CameraSettings *videoNoteCameraSettings = nullptr;
    QTimer *videoNoteMaxTimer = nullptr;
    QTimer *videoNoteSizeTimer = nullptr;
    // How long a stop waits for the camera control's videoCaptureStopped.
    QTimer *m_stopWaitTimer = nullptr;
};
