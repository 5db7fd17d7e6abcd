/*
 * Simulates a Cascades camera control driven by a camera script that lists which units exist,
 * which resolutions are offered, which operations fail and how recordings are produced and named.
 * Each operation checks state and the script, traces the call, and reports its outcome through a
 * signal deferred by later(), not from inside the call. While the viewfinder runs, a test card is
 * repainted on a 200 ms timer. Video capture runs a FixtureRecorder, and finishRecording()
 * completes it. The order is open, then startViewfinder, then startVideoCapture; stopping the
 * viewfinder or closing finishes any recording.
 */
#include <bb/cascades/multimedia/Camera.h>

#include "../camera/fixture_recorder.h"
#include "../camera/test_card.h"
#include "corvid/platform/camera_script.h"
#include "corvid/platform/paths.h"
#include "corvid/platform/trace.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace bb::cascades::multimedia {

namespace {

corvid::platform::CameraScript script() { return corvid::platform::cameraScript("CORVID_CAMERA"); }

// Adds the call name to the given fields and writes them under the "camera" category.
void traceCall(const char* call, QJsonObject fields = {}) {
    fields.insert(QStringLiteral("call"), QLatin1String(call));
    corvid::platform::trace(QStringLiteral("camera"), fields);
}

// Unit types other than Front and Rear give an empty name, which matches no scripted unit.
QString unitName(CameraUnit::Type unit) {
    return unit == CameraUnit::Front  ? QStringLiteral("front")
           : unit == CameraUnit::Rear ? QStringLiteral("rear")
                                      : QString();
}

// Registers both spellings of the error type so queued signals resolve either name. The static
// initializer makes this happen once per process.
void registerCameraMetaTypes() {
    static const bool once = [] {
        qRegisterMetaType<CameraError::Type>("bb::cascades::multimedia::CameraError::Type");
        qRegisterMetaType<CameraError::Type>("CameraError::Type");
        return true;
    }();
    Q_UNUSED(once);
}

}  // namespace

Camera::Camera(bb::cascades::Container* parent) : Control(parent) {
    registerCameraMetaTypes();
    m_settings.setCameraRollPath(corvid::platform::devicePath(QStringLiteral("/accounts/1000/shared/camera")));
    // Repaints every 200 ms while the viewfinder runs, so the test card animates with m_cardClock.
    m_cardTimer = new QTimer(this);
    m_cardTimer->setInterval(200);
    connect(m_cardTimer, &QTimer::timeout, this, [this] { update(); });
}

void Camera::paintEvent(QPaintEvent*) {
    // Nothing is painted unless the viewfinder is running.
    if (!m_viewfinder) return;
    QPainter p(this);
    corvid::platform::paintTestCard(p, rect(), unitName(m_unit), m_settings.captureResolution(), m_cardClock.elapsed());
}

Camera::~Camera() {
    // Completes an unfinished recording so its file is whole. The deferred signals from
    // finishRecording are dropped by the QPointer check in later().
    if (m_recorder) m_recorder->finish();
}

template <typename F>
void Camera::later(F emitIt) {
    QPointer<Camera> self(this);
    // A zero-delay timer delivers the signal after the current call returns. Both the timer's
    // context object and the QPointer check drop it if the camera is destroyed first.
    QTimer::singleShot(0, this, [self, emitIt]() {
        if (self) emitIt();
    });
}

bool Camera::isCameraAccessible(CameraUnit::Type unit) {
    const QString name = unitName(unit);
    // The script is fetched per call here and in every other operation rather than held by the
    // control.
    const bool ok = !name.isEmpty() && script().units.contains(name);
    traceCall("isCameraAccessible", {{"unit", int(unit)}, {"result", ok}});
    return ok;
}

QVariantList Camera::supportedCaptureResolutions(CameraMode::Type mode) const {
    QVariantList out;
    for (const QSize& s : script().resolutions) out << s;
    traceCall("supportedCaptureResolutions", {{"mode", int(mode)}, {"count", int(out.size())}});
    return out;
}

bool Camera::getSettings(CameraSettings* settings) const {
    if (!settings) return false;
    settings->setCameraMode(m_settings.cameraMode());
    settings->setCameraRollPath(m_settings.cameraRollPath());
    settings->setCaptureResolution(m_settings.captureResolution());
    settings->setCameraUnit(m_unit);
    traceCall("getSettings");
    return true;
}

bool Camera::applySettings(CameraSettings* settings) {
    QJsonObject fields{{"mode", settings ? int(settings->cameraMode()) : -1}};
    // Settings are refused when there is no settings object, when the camera is closed, or when
    // the script fails "settings".
    bool ok = settings && isOpen() && !script().fails(QStringLiteral("settings"));
    if (ok) {
        fields.insert(QStringLiteral("rollPath"), settings->cameraRollPath());
        fields.insert(QStringLiteral("width"), settings->captureResolution().width());
        fields.insert(QStringLiteral("height"), settings->captureResolution().height());
        const QSize wanted = settings->captureResolution();
        // An invalid (unset) resolution means keep the current one; a set resolution must be one
        // the script offers.
        if (wanted.isValid() && !script().resolutions.contains(wanted)) ok = false;
        const QString roll = settings->cameraRollPath();
        // The roll directory is created before anything is committed, so a path that cannot be
        // made rejects the whole change.
        if (ok && !roll.isEmpty() && !QDir().mkpath(roll)) ok = false;
    }
    if (ok) {
        // The mode is always taken. An empty roll path or unset resolution leaves the current
        // value in place.
        m_settings.setCameraMode(settings->cameraMode());
        if (!settings->cameraRollPath().isEmpty()) m_settings.setCameraRollPath(settings->cameraRollPath());
        if (settings->captureResolution().isValid()) m_settings.setCaptureResolution(settings->captureResolution());
    }
    fields.insert(QStringLiteral("result"), ok);
    traceCall("applySettings", fields);
    return ok;
}

void Camera::open(CameraUnit::Type unit) {
    const auto s = script();
    CameraError::Type error = CameraError::None;
    // Checks run in order of precedence: an already open camera gives InvalidState even if the
    // unit is also unavailable.
    if (isOpen())
        error = CameraError::InvalidState;
    else if (!s.units.contains(unitName(unit)))
        error = CameraError::NotAvailable;
    else if (s.fails(QStringLiteral("open")))
        error = CameraError::Busy;
    traceCall("open", {{"unit", int(unit)}, {"error", int(error)}});
    if (error != CameraError::None) {
        later([this, error] { Q_EMIT cameraOpenFailed(error); });
        return;
    }
    m_unit = unit;
    m_settings.setCameraUnit(unit);
    later([this] { Q_EMIT cameraOpened(); });
}

void Camera::close() {
    traceCall("close", {{"open", isOpen()}});
    if (!isOpen()) return;
    // A running recording is finished before the camera closes so its file is complete and
    // reported.
    if (m_recorder) finishRecording();
    m_viewfinder = false;
    m_cardTimer->stop();
    update();
    m_unit = CameraUnit::None;
    later([this] { Q_EMIT cameraClosed(); });
}

void Camera::startViewfinder() {
    CameraError::Type error = CameraError::None;
    // Starting an already running viewfinder is an InvalidState error, not a no-op.
    if (!isOpen() || m_viewfinder)
        error = CameraError::InvalidState;
    else if (script().fails(QStringLiteral("viewfinder")))
        error = CameraError::Unknown;
    traceCall("startViewfinder", {{"error", int(error)}});
    if (error != CameraError::None) {
        later([this, error] { Q_EMIT viewfinderStartFailed(error); });
        return;
    }
    m_viewfinder = true;
    m_cardClock.start();
    m_cardTimer->start();
    update();
    later([this] { Q_EMIT viewfinderStarted(); });
}

void Camera::stopViewfinder() {
    traceCall("stopViewfinder", {{"running", m_viewfinder}});
    if (!m_viewfinder) return;
    if (m_recorder) finishRecording();
    m_viewfinder = false;
    m_cardTimer->stop();
    update();
    later([this] { Q_EMIT viewfinderStopped(); });
}

void Camera::startVideoCapture() {
    const auto s = script();
    CameraError::Type error = CameraError::None;
    QString path;
    // Capture needs a running viewfinder and no recording in progress. A fixture named in the
    // script must exist as a file.
    if (!m_viewfinder || m_recorder)
        error = CameraError::InvalidState;
    else if (s.fails(QStringLiteral("capture")))
        error = CameraError::Unknown;
    else if (!s.fixture.isEmpty() && !QFileInfo(s.fixture).isFile())
        error = CameraError::NoFixture;
    if (error == CameraError::None) {
        const QString roll = m_settings.cameraRollPath();
        QDir().mkpath(roll);
        // The file name uses the current epoch milliseconds, e.g. VID_1700000000000.mp4, inside
        // the roll directory created just above.
        path = QDir(roll).filePath(QStringLiteral("VID_%1.mp4").arg(QDateTime::currentMSecsSinceEpoch()));
        auto recorder = std::make_unique<corvid::platform::FixtureRecorder>();
        const std::string target = QFile::encodeName(path).toStdString();
        const QSize size = m_settings.captureResolution();
        // With no fixture, the recorder builds its own movie at the capture resolution, with an
        // unset size's negative sides clamped to 0. Otherwise it copies the fixture at the
        // scripted rate.
        const bool started =
            s.fixture.isEmpty()
                ? recorder->startOwnMovie(target, s.bytesPerSecond, qMax(size.width(), 0), qMax(size.height(), 0),
                                          s.fileSize, nullptr)
                : recorder->start(QFile::encodeName(s.fixture).toStdString(), target, s.bytesPerSecond, nullptr);
        // The recorder is kept only if it started; otherwise it is destroyed here and capture
        // fails with Io.
        if (started)
            m_recorder = std::move(recorder);
        else
            error = CameraError::Io;
    }
    traceCall("startVideoCapture", {{"error", int(error)}, {"file", path}});
    if (error != CameraError::None) {
        later([this, error] { Q_EMIT videoCaptureFailed(error); });
        return;
    }
    m_recordingPath = path;
    later([this] { Q_EMIT videoCaptureStarted(); });
}

void Camera::stopVideoCapture() {
    // A scripted "stop" failure leaves the recording running, and no signal is sent.
    const bool stalls = script().fails(QStringLiteral("stop"));
    traceCall("stopVideoCapture", {{"recording", isRecording()}, {"stalls", stalls}});
    if (m_recorder && !stalls) finishRecording();
}

// Completes the file and reports it under the name form the script asks for.
QString Camera::finishRecording() {
    // The recorder is dropped whatever finish() reports, so a failed file cannot be finished
    // twice.
    const bool whole = m_recorder->finish();
    m_recorder.reset();
    if (!whole) {
        later([this] { Q_EMIT videoCaptureFailed(CameraError::Io); });
        return QString();
    }
    const QString form = script().nameForm;
    QString name = m_recordingPath;
    if (form == QLatin1String("url"))
        name = QUrl::fromLocalFile(m_recordingPath).toString();
    else if (form == QLatin1String("bare"))
        name = QFileInfo(m_recordingPath).fileName();
    traceCall("videoCaptureStopped", {{"file", m_recordingPath}, {"reported", name}});
    later([this, name] { Q_EMIT videoCaptureStopped(name); });
    return name;
}

}  // namespace bb::cascades::multimedia
