/*
 * Runs one video-message capture as a state machine over flags that every method shares:
 * videoNoteCaptureActive holds from the start until teardown, videoNoteRecording once a file is
 * being written, and videoNoteStopRequested with videoNoteSendOnStop once a stop is asked.
 * startVideoNoteCapture first tries the camera library through m_camApi; when that fails it opens
 * the toolkit camera, whose signals then drive open, settings, viewfinder and recording in that
 * order. The user, the max timer and the size poll all stop through stopVideoNoteCapture. The end
 * lands in onVideoNoteCaptureStopped, which sends or deletes the file, or in
 * cleanupVideoNoteCaptureUi when nothing was recorded. videoNoteCamHandleOpen tells which camera
 * owns the running capture.
 */
#include "voice_video/video_note_capture.h"

#include <bb/cascades/application.h>
#include <bb/cascades/container.h>
#include <bb/cascades/foreignwindowcontrol.h>
#include <bb/cascades/multimedia/Camera.h>
#include <bb/cascades/multimedia/CameraSettings.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cstdio>

using bb::cascades::multimedia::Camera;
using bb::cascades::multimedia::CameraError;
using bb::cascades::multimedia::CameraMode;
using bb::cascades::multimedia::CameraSettings;
using bb::cascades::multimedia::CameraUnit;

namespace {

// Limit on the longer side of a toolkit capture size; it differs from the 360 square limit the
// camera library path uses.
constexpr int kCascadesMaxSide = 280;
// Position, size and visibility of the viewfinder window follow the control.
constexpr int kViewfinderUpdatedProperties = 0xb;

QByteArray utf8(const QString &text) { return text.toUtf8(); }

// The main window's group id, or an empty string when there is no application or main window yet;
// viewfinder windows join this group.
QString window_group() {
    auto *app = bb::cascades::Application::instance();
    return app && app->mainWindow() ? app->mainWindow()->groupId() : QString();
}

}  // namespace

// Example: given 640x480, 176x144, 320x240 and 240x240, the 320 and 640 sides exceed 280, so
// within holds 176x144 (area 25344) and then 240x240 (57600), which wins. Given only 640x480 and
// 320x240, within stays invalid and smallest, 320x240, is returned. Areas are computed in 64 bits
// so that large sizes cannot overflow int.
QSize pick_video_note_capture_size(const QList<QSize> &offered) {
    QSize smallest(-1, -1), within(-1, -1);
    for (const QSize &s : offered) {
        // Sizes with a zero or negative side are skipped, so an input of only such sizes gives -1
        // x -1.
        if (s.width() < 1 || s.height() < 1) continue;
        const qint64 area = qint64(s.width()) * s.height();
        if (!smallest.isValid() || area < qint64(smallest.width()) * smallest.height()) smallest = s;
        // Strict comparisons keep the first of several equal areas in both choices.
        if (qMax(s.width(), s.height()) <= kCascadesMaxSide &&
            (!within.isValid() || area > qint64(within.width()) * within.height()))
            within = s;
    }
    return within.isValid() ? within : smallest.isValid() ? smallest : QSize(-1, -1);
}

// The stop-wait timer is created once, here, and is single-shot; the max and size timers are
// created lazily on the first capture that needs them.
VideoNoteCapture::VideoNoteCapture(QString dataDir, QObject *parent) : QObject(parent), m_dataDir(std::move(dataDir)) {
    m_stopWaitTimer = new QTimer(this);
    m_stopWaitTimer->setSingleShot(true);
    connect(m_stopWaitTimer, &QTimer::timeout, this, &VideoNoteCapture::onVideoNoteStopWaitTimeout);
}

VideoNoteCapture::~VideoNoteCapture() {
    // Ending with a capture under way: the camera closes and nothing is sent.
    if (videoNoteCaptureActive) {
        // With the camera library's handle still marked open, closeCameraControl returns at once,
        // so only the capture that actually runs is closed.
        m_camApi.stop();
        closeCameraControl();
        if (!videoNoteCaptureFile.isEmpty()) QFile::remove(videoNoteCaptureFile);
        // Only a per-capture "cap-" folder is removed, never the shared output folder; rmdir
        // succeeds only on an empty folder.
        if (videoNoteCaptureDir.contains(QLatin1String("/cap-"))) QDir().rmdir(videoNoteCaptureDir);
    }
}

// The surfaces are held through QPointer, so a destroyed box, viewfinder or camera reads as null
// afterwards. The viewfinder's group and tracked properties are set on every call, even when the
// same camera is passed again.
void VideoNoteCapture::setSurfaces(bb::cascades::Container *box, bb::cascades::ForeignWindowControl *viewfinder,
                                   Camera *camera) {
    videoNoteCaptureBox = box;
    videoNoteViewfinder = viewfinder;
    if (viewfinder) {
        viewfinder->setWindowGroup(window_group());
        viewfinder->setUpdatedProperties(kViewfinderUpdatedProperties);
    }
    // Returning early for the same camera keeps each signal connected only once; a different
    // camera first loses every connection to this object.
    if (videoNoteCamera == camera) return;
    if (videoNoteCamera) videoNoteCamera->disconnect(this);
    videoNoteCamera = camera;
    if (!camera) return;
    connect(camera, &Camera::cameraOpened, this, &VideoNoteCapture::onVideoNoteCameraOpened);
    connect(camera, &Camera::cameraOpenFailed, this, &VideoNoteCapture::onVideoNoteCameraOpenFailed);
    connect(camera, &Camera::viewfinderStarted, this, &VideoNoteCapture::onVideoNoteViewfinderStarted);
    connect(camera, &Camera::viewfinderStartFailed, this, &VideoNoteCapture::onVideoNoteViewfinderStartFailed);
    connect(camera, &Camera::videoCaptureStarted, this, &VideoNoteCapture::onVideoNoteCaptureStarted);
    connect(camera, &Camera::videoCaptureStopped, this, &VideoNoteCapture::onVideoNoteCaptureStopped);
    connect(camera, &Camera::videoCaptureFailed, this, &VideoNoteCapture::onVideoNoteCaptureFailed);
}

QString VideoNoteCapture::videoNoteOutputDir() const { return video_note_output_dir(m_dataDir); }

// Which surface the box shows: the camera control, or the camera library's viewfinder window.
void VideoNoteCapture::showCameraControl(bool cameraControl) {
    if (videoNoteViewfinder) videoNoteViewfinder->setVisible(!cameraControl);
    if (videoNoteCamera) videoNoteCamera->setVisible(cameraControl);
}

// Stops other playback and marks the capture active and meant to be sent unless a later stop says
// otherwise. The chat and reply ids are stored here because clipReady later uses these stored
// values.
void VideoNoteCapture::takeTarget(qint64 chatId, qint64 replyId) {
    emit playbackMustStop();
    videoNoteCaptureActive = true;
    videoNoteSendOnStop = true;
    videoNoteRecording = false;
    videoNoteStopRequested = false;
    videoNoteCaptureChatId = chatId;
    videoNoteCaptureReplyId = replyId;
}

// Each capture gets its own folder "cap-<ms since epoch>" under the output folder. When that
// folder cannot be made, the output folder itself is used, and the "/cap-" checks elsewhere then
// leave it in place.
void VideoNoteCapture::prepareCapture(qint64 chatId, qint64 replyId) {
    const QString base = videoNoteOutputDir();
    QDir().mkpath(base);
    const QString dir = QDir(base).absoluteFilePath(QStringLiteral("cap-%1").arg(QDateTime::currentMSecsSinceEpoch()));
    videoNoteCaptureDir = QDir().mkpath(dir) ? dir : base;
    std::fprintf(stderr, "ui: video_note cap_dir=%s\n", utf8(videoNoteCaptureDir).constData());
    takeTarget(chatId, replyId);
}

void VideoNoteCapture::startVideoNoteCapture(qint64 chatId, qint64 replyId) {
    // A second start while a capture runs is ignored, so the target chat cannot change
    // mid-capture.
    if (videoNoteCaptureActive) return;
    if (!videoNoteCaptureBox) {
        emit toastRequested(QStringLiteral("Camera: unavailable"));
        return;
    }
    if (videoNoteUseCamApi) {
        // A failed camera-library attempt has already run cleanupVideoNoteCaptureUi, which clears
        // videoNoteCaptureActive, so the fallback below can begin a fresh capture.
        if (startVideoNoteCaptureCamApi(chatId, replyId)) return;
        std::fprintf(stderr, "ui: video_note camapi failed; falling back to Cascades camera\n");
    }
    if (!videoNoteCamera) {
        emit toastRequested(QStringLiteral("Camera: unavailable"));
        return;
    }
    // The toolkit path keeps videoNoteCaptureFile empty because the camera control names its own
    // file; recordedFile and the size poll discover it later.
    prepareCapture(chatId, replyId);
    videoNoteCaptureFile.clear();
    videoNoteCaptureStartMs = 0;
    showCameraControl(true);
    videoNoteCaptureBox->setVisible(true);
    emit changed();
    if (!videoNoteCameraSettings) videoNoteCameraSettings = new CameraSettings(this);
    // The control's answer comes as cameraOpened or cameraOpenFailed; the capture stays active but
    // not recording until then.
    videoNoteCamera->open(Camera::isCameraAccessible(CameraUnit::Front) ? CameraUnit::Front : CameraUnit::Rear);
}

bool VideoNoteCapture::startVideoNoteCaptureCamApi(qint64 chatId, qint64 replyId) {
    // Refuses without touching state when a capture runs or a surface is missing, so the caller
    // can fall back to the camera control.
    if (videoNoteCaptureActive || !videoNoteCaptureBox || !videoNoteViewfinder) return false;
    takeTarget(chatId, replyId);
    showCameraControl(false);
    videoNoteCaptureBox->setVisible(true);
    // Set before m_camApi.start so that closeCameraControl leaves the toolkit camera alone for as
    // long as the library owns the capture.
    videoNoteCamHandleOpen = true;
    emit changed();
    QString toast;
    // The camera library's capture makes the folder and names the file; a failure tears it
    // down with its folder.
    if (!m_camApi.start(m_dataDir, window_group(), &toast)) {
        if (!toast.isEmpty()) emit toastRequested(toast);
        cleanupVideoNoteCaptureUi();
        return false;
    }
    videoNoteCaptureDir = m_camApi.captureDir();
    videoNoteCaptureFile = m_camApi.captureFile();
    // In this path recording begins inside m_camApi.start, so the max timer starts here rather
    // than on a viewfinder signal.
    if (!videoNoteMaxTimer) {
        videoNoteMaxTimer = new QTimer(this);
        videoNoteMaxTimer->setSingleShot(true);
        connect(videoNoteMaxTimer, &QTimer::timeout, this, &VideoNoteCapture::onVideoNoteMaxTimeout);
    }
    videoNoteMaxTimer->start(kMaxRecordingMs);
    videoNoteRecording = true;
    // The start time comes from the library capture, so the elapsed figure logged by the size stop
    // is measured from when that capture began.
    videoNoteCaptureStartMs = m_camApi.startedAtMs();
    if (!videoNoteSizeTimer) {
        videoNoteSizeTimer = new QTimer(this);
        connect(videoNoteSizeTimer, &QTimer::timeout, this, &VideoNoteCapture::onVideoNoteSizeTimeout);
    }
    videoNoteSizeTimer->start(kSizePollMs);
    emit changed();
    return true;
}

QSize VideoNoteCapture::pickVideoNoteCaptureResolution() const {
    if (!videoNoteCamera) return {-1, -1};
    QList<QSize> offered;
    for (const QVariant &v : videoNoteCamera->supportedCaptureResolutions(CameraMode::Video)) offered << v.toSize();
    return pick_video_note_capture_size(offered);
}

void VideoNoteCapture::onVideoNoteCameraOpened() {
    if (!videoNoteCaptureActive || !videoNoteCamera) return;
    // A stop asked while the camera was still opening ends here: the camera is closed before any
    // viewfinder starts, and nothing is sent.
    if (videoNoteStopRequested) {
        videoNoteCamera->close();
        cleanupVideoNoteCaptureUi();
        return;
    }
    const QVariantList offered = videoNoteCamera->supportedCaptureResolutions(CameraMode::Video);
    QStringList usable;
    for (const QVariant &v : offered) {
        const QSize s = v.toSize();
        if (s.width() >= 1 && s.height() >= 1) usable << QStringLiteral("%1x%2").arg(s.width()).arg(s.height());
    }
    std::fprintf(stderr, "ui: video_note supportedCaptureResolutions(Video) n=%d [%s]\n", int(offered.size()),
                 utf8(usable.join(QStringLiteral(", "))).constData());
    // The settings object is refreshed from the camera first, so only the mode, roll path and size
    // are changed from what the camera already had.
    if (!videoNoteCameraSettings) videoNoteCameraSettings = new CameraSettings(this);
    videoNoteCamera->getSettings(videoNoteCameraSettings);
    videoNoteCameraSettings->setCameraMode(CameraMode::Video);
    // The roll path is where the control writes its file, so the per-capture folder is what
    // recordedFile later scans.
    const QString roll = videoNoteCaptureDir.isEmpty() ? videoNoteOutputDir() : videoNoteCaptureDir;
    videoNoteCameraSettings->setCameraRollPath(roll);
    std::fprintf(stderr, "ui: video_note roll_path=%s\n", utf8(roll).constData());
    const QSize requested = pickVideoNoteCaptureResolution();
    // An invalid pick (-1 x -1) leaves the camera's current capture size as it is.
    if (requested.width() >= 1 && requested.height() >= 1) videoNoteCameraSettings->setCaptureResolution(requested);
    const bool applied = videoNoteCamera->applySettings(videoNoteCameraSettings);
    // The settings are read back so the log shows the size the camera actually took, which can
    // differ from the one requested.
    videoNoteCamera->getSettings(videoNoteCameraSettings);
    const QSize now = videoNoteCameraSettings->captureResolution();
    std::fprintf(stderr, "ui: video_note applySettings=%d requested=%dx%d applied=%dx%d unit=%d\n", applied ? 1 : 0,
                 requested.width(), requested.height(), now.width(), now.height(),
                 int(videoNoteCameraSettings->cameraUnit()));
    // A failed apply only raises a toast; the viewfinder still starts with whatever settings the
    // camera kept.
    if (!applied) emit toastRequested(QStringLiteral("Camera: failed to apply settings"));
    videoNoteCamera->startViewfinder();
    emit changed();
}

void VideoNoteCapture::onVideoNoteViewfinderStarted() {
    if (!videoNoteCaptureActive || !videoNoteCamera) return;
    // A stop that arrived while the viewfinder was starting closes the control and tears down
    // without recording.
    if (videoNoteStopRequested) {
        closeCameraControl();
        cleanupVideoNoteCaptureUi();
        return;
    }
    if (!videoNoteMaxTimer) {
        videoNoteMaxTimer = new QTimer(this);
        videoNoteMaxTimer->setSingleShot(true);
        connect(videoNoteMaxTimer, &QTimer::timeout, this, &VideoNoteCapture::onVideoNoteMaxTimeout);
    }
    // The 59500 ms limit counts from viewfinder start, so the delay until videoCaptureStarted also
    // counts toward it.
    videoNoteMaxTimer->start(kMaxRecordingMs);
    videoNoteCamera->startVideoCapture();
}

void VideoNoteCapture::onVideoNoteCaptureStarted() {
    if (!videoNoteCaptureActive) return;
    videoNoteRecording = true;
    // The start time is taken when the control reports recording, not when the camera was asked to
    // record.
    videoNoteCaptureStartMs = QDateTime::currentMSecsSinceEpoch();
    std::fprintf(stderr, "ui: video_note captureStarted\n");
    if (!videoNoteSizeTimer) {
        videoNoteSizeTimer = new QTimer(this);
        connect(videoNoteSizeTimer, &QTimer::timeout, this, &VideoNoteCapture::onVideoNoteSizeTimeout);
    }
    // The size poll repeats every kSizePollMs until it stops itself or a teardown stops every
    // timer.
    videoNoteSizeTimer->start(kSizePollMs);
    emit changed();
}

// A failed camera-control step: the control is closed too, so that the next capture can open it.
void VideoNoteCapture::failCameraStep(const QString &logText, const QString &toast) {
    emit logLine(logText);
    emit toastRequested(toast);
    closeCameraControl();
    cleanupVideoNoteCaptureUi();
}

void VideoNoteCapture::onVideoNoteCameraOpenFailed(CameraError::Type error) {
    if (!videoNoteCaptureActive) return;
    failCameraStep(QStringLiteral("ui: video_note cameraOpenFailed=%1").arg(int(error)),
                   QStringLiteral("Camera: can't open"));
}

void VideoNoteCapture::onVideoNoteViewfinderStartFailed(CameraError::Type error) {
    if (!videoNoteCaptureActive) return;
    failCameraStep(QStringLiteral("ui: video_note viewfinderStartFailed=%1").arg(int(error)),
                   QStringLiteral("Camera: preview failed"));
}

void VideoNoteCapture::onVideoNoteCaptureFailed(CameraError::Type error) {
    if (!videoNoteCaptureActive) return;
    // This failure is written both to standard error and, through failCameraStep, to the on-screen
    // log.
    std::fprintf(stderr, "ui: video_note videoCaptureFailed=%d\n", int(error));
    failCameraStep(QStringLiteral("ui: video_note videoCaptureFailed=%1").arg(int(error)),
                   QStringLiteral("Camera: capture failed"));
}

void VideoNoteCapture::closeCameraControl() {
    // Does nothing while the camera library owns the capture, or when no camera control is set.
    if (!videoNoteCamera || videoNoteCamHandleOpen) return;
    videoNoteCamera->stopViewfinder();
    videoNoteCamera->close();
}

// All three timers stop together, so no timeout of an ended capture can fire into the next one.
void VideoNoteCapture::stopTimers() {
    if (videoNoteMaxTimer) videoNoteMaxTimer->stop();
    if (videoNoteSizeTimer) videoNoteSizeTimer->stop();
    m_stopWaitTimer->stop();
}

// The folder, file and start time are left as they are because onVideoNoteCaptureStopped still
// needs them after this call; callers clear them themselves.
void VideoNoteCapture::clearCaptureState() {
    videoNoteCaptureActive = false;
    videoNoteRecording = false;
    videoNoteSendOnStop = false;
    videoNoteStopRequested = false;
    videoNoteCaptureChatId = 0;
    videoNoteCaptureReplyId = 0;
}

// Tears down whichever camera ran: the library capture is stopped, the toolkit control is shown
// again for the next capture, and the box is hidden. It does not close the camera control; callers
// that need it closed call closeCameraControl first.
void VideoNoteCapture::cleanupVideoNoteCaptureUi() {
    m_camApi.stop();
    videoNoteCamHandleOpen = false;
    showCameraControl(true);
    if (videoNoteCaptureBox) videoNoteCaptureBox->setVisible(false);
    stopTimers();
    clearCaptureState();
    // A capture folder left empty (nothing recorded) goes; one holding a file stays.
    if (videoNoteCaptureDir.contains(QLatin1String("/cap-"))) QDir().rmdir(videoNoteCaptureDir);
    videoNoteCaptureDir.clear();
    videoNoteCaptureFile.clear();
    videoNoteCaptureStartMs = 0;
    emit changed();
}

void VideoNoteCapture::stopVideoNoteCapture(bool send) {
    if (!videoNoteCaptureActive) return;
    // A second stop while the camera control finishes its file changes nothing.
    if (videoNoteStopRequested && m_stopWaitTimer->isActive()) return;
    std::fprintf(stderr, "ui: video_note stop requested send=%d recording=%d\n", send ? 1 : 0,
                 videoNoteRecording ? 1 : 0);
    // Later handlers read the send choice from this field, not from the argument.
    videoNoteSendOnStop = send;
    videoNoteStopRequested = true;
    // Stopping the timers first keeps the max and size timeouts from asking for a second stop
    // during the wait.
    stopTimers();
    if (videoNoteCamHandleOpen) {
        // Library path: with the handle already closed there is nothing to finish; with recording
        // under way the library stops and its named file goes straight into the common end
        // handler, synchronously.
        if (!m_camApi.open()) {
            cleanupVideoNoteCaptureUi();
        } else if (videoNoteRecording) {
            m_camApi.stop();
            onVideoNoteCaptureStopped(videoNoteCaptureFile);
        } else {
            cleanupVideoNoteCaptureUi();
        }
        return;
    }
    if (!videoNoteCamera) {
        cleanupVideoNoteCaptureUi();
    } else if (videoNoteRecording) {
        // A capture given up on is gone for the user at once, also while the control finishes.
        if (!send && videoNoteCaptureBox) videoNoteCaptureBox->setVisible(false);
        // The wait starts before stopVideoCapture, so a stopped report that arrives at once still
        // finds the wait running, and it is stopped there through stopTimers.
        m_stopWaitTimer->start(kStopWaitMs);
        videoNoteCamera->stopVideoCapture();
    } else {
        // Nothing was recorded yet, so there is no file to wait for.
        closeCameraControl();
        cleanupVideoNoteCaptureUi();
    }
}

void VideoNoteCapture::onVideoNoteStopWaitTimeout() {
    // The timeout is ignored once the capture ended normally, or when the camera library owns the
    // capture.
    if (!videoNoteCaptureActive || !videoNoteStopRequested || videoNoteCamHandleOpen) return;
    std::fprintf(stderr, "ui: video_note stop timed out after %d ms; closing the camera\n", kStopWaitMs);
    emit logLine(QStringLiteral("ui: video_note camera did not finish the recording"));
    closeCameraControl();
    // A recording that was to be sent stays on disk; one given up on goes as it would have.
    if (discarding()) {
        const QString file = recordedFile();
        if (!file.isEmpty()) QFile::remove(file);
    }
    // The teardown's rmdir keeps a folder that still holds the kept clip.
    cleanupVideoNoteCaptureUi();
}

// The file the running capture records into: the camera library's named file, else the newest
// file in the capture folder (the camera control names its own). Empty while there is none.
QString VideoNoteCapture::recordedFile() const {
    // QDir::Time lists the most recently modified file first; the isFile check guards that first
    // entry.
    if (!videoNoteCaptureFile.isEmpty()) return videoNoteCaptureFile;
    if (videoNoteCaptureDir.isEmpty()) return QString();
    const QFileInfoList files = QDir(videoNoteCaptureDir).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Time);
    return files.isEmpty() || !files.first().isFile() ? QString() : files.first().absoluteFilePath();
}

void VideoNoteCapture::onVideoNoteMaxTimeout() {
    // A stop already in progress is not overridden by the time limit, so a discard still discards.
    if (!videoNoteCaptureActive || videoNoteStopRequested) return;
    std::fprintf(stderr, "ui: video_note stop reason=max_timeout\n");
    stopVideoNoteCapture(true);
}

void VideoNoteCapture::onVideoNoteSizeTimeout() {
    // The poll stops itself once it no longer has a recording to measure.
    if (!videoNoteCaptureActive || videoNoteStopRequested || !videoNoteRecording) {
        if (videoNoteSizeTimer) videoNoteSizeTimer->stop();
        return;
    }
    // With the camera control the file name is unknown until the control creates it, so each tick
    // looks for it again until a file appears.
    if (videoNoteCaptureFile.isEmpty()) {
        videoNoteCaptureFile = recordedFile();
        if (videoNoteCaptureFile.isEmpty()) return;
        std::fprintf(stderr, "ui: video_note recording_path=%s\n", utf8(videoNoteCaptureFile).constData());
    }
    const QFileInfo file(videoNoteCaptureFile);
    // Example: at 12058624 bytes or more the capture stops and is sent; a file still below that,
    // or not yet created, waits for the next 500 ms tick.
    if (!file.exists() || !file.isFile() || file.size() < kSizeStopBytes) return;
    const qint64 elapsed =
        videoNoteCaptureStartMs > 0 ? QDateTime::currentMSecsSinceEpoch() - videoNoteCaptureStartMs : 0;
    std::fprintf(stderr, "ui: video_note stop reason=size_threshold size=%lld stop_at=%lld elapsed_ms=%lld path=%s\n",
                 static_cast<long long>(file.size()), static_cast<long long>(kSizeStopBytes),
                 static_cast<long long>(elapsed), utf8(videoNoteCaptureFile).constData());
    stopVideoNoteCapture(true);
}

void VideoNoteCapture::onVideoNoteCaptureStopped(const QString &fileName) {
    // A capture that has not started recording owns no file: the report is a late one of a
    // recording the camera was closed on after its stop timed out, and must not end this one.
    if (!videoNoteCaptureActive || !videoNoteRecording) return;
    std::fprintf(stderr, "ui: video_note captureStopped fileName=%s\n", utf8(fileName).constData());
    stopTimers();
    // Only one of the two cameras is closed: the library capture, with the control shown again, or
    // the toolkit control.
    if (videoNoteCamHandleOpen) {
        m_camApi.stop();
        videoNoteCamHandleOpen = false;
        showCameraControl(true);
    } else if (videoNoteCamera) {
        videoNoteCamera->stopViewfinder();
        videoNoteCamera->close();
    }
    // The send choice and the target are copied before clearCaptureState zeroes them.
    const bool send = videoNoteSendOnStop;
    const qint64 chatId = videoNoteCaptureChatId, replyId = videoNoteCaptureReplyId;
    clearCaptureState();
    if (videoNoteCaptureBox) videoNoteCaptureBox->setVisible(false);
    emit changed();

    QString path = fileName.trimmed();
    // Forgets the file and folder of the finished capture; the folder itself stays on disk.
    auto forget = [this] {
        videoNoteCaptureDir.clear();
        videoNoteCaptureFile.clear();
        videoNoteCaptureStartMs = 0;
    };
    if (path.isEmpty()) {
        emit logLine(QStringLiteral("ui: video_note captureStopped with empty filename"));
        forget();
        return;
    }
    if (path.startsWith(QLatin1String("file://"))) path = QUrl(path).toLocalFile();
    if (!path.startsWith(QLatin1Char('/'))) {
        const QString roll = videoNoteCameraSettings ? videoNoteCameraSettings->cameraRollPath() : videoNoteOutputDir();
        path = QDir(roll).filePath(path);
    }
    path = QDir::cleanPath(path);
    const QFileInfo file(path);
    // A discarded clip is deleted without a check for its existence; a clip to send must be an
    // existing regular file.
    if (!send) {
        QFile::remove(path);
    } else if (file.exists() && file.isFile()) {
        emit clipReady(chatId, replyId, path);
    } else {
        emit logLine(QStringLiteral("ui: video_note captured file missing: %1").arg(path));
        emit toastRequested(QStringLiteral("Video message: file missing"));
    }
    forget();
}
