#pragma once
// The toolkit's camera control. Here it has no camera behind it: it follows
// the camera script (corvid/platform/camera_script.h, prefix CORVID_CAMERA)
// and "records" into the camera roll path as "VID_<ms>.mp4", growing the file
// until the capture stops: a copy of the fixture MP4, or without a fixture a
// movie of its own of the capture resolution applied. While the viewfinder
// runs the control shows a test card.
//
// Each step answers with its signal on the event loop, never inside the call.
// Steps a test can make fail (CORVID_CAMERA_FAIL): open, settings,
// viewfinder, capture, and stop (stopVideoCapture() then does nothing and no
// videoCaptureStopped comes). Every call leaves one "camera" trace line.

#include <bb/cascades/Control>
#include <bb/cascades/multimedia/CameraSettings.h>
#include <bb/cascades/multimedia/CameraTypes.h>

#include <QElapsedTimer>
#include <QSize>
#include <QString>
#include <QVariantList>
#include <memory>

class QTimer;

namespace corvid::platform {
class FixtureRecorder;
}

namespace bb::cascades::multimedia {

class Camera : public bb::cascades::Control {
    Q_OBJECT
public:
    explicit Camera(bb::cascades::Container* parent = nullptr);
    ~Camera() override;

    static bool isCameraAccessible(CameraUnit::Type unit);
    // Sizes (QSize) the camera offers for a mode, from the script.
    QVariantList supportedCaptureResolutions(CameraMode::Type mode) const;
    bool getSettings(CameraSettings* settings) const;
    // False (and nothing changed) when the camera is closed, the resolution
    // is not offered, the roll folder cannot be made, or the script says so.
    bool applySettings(CameraSettings* settings);

    bool isOpen() const { return m_unit != CameraUnit::None; }
    bool isRecording() const { return bool(m_recorder); }
    // The file being recorded, or the last one recorded.
    QString recordingPath() const { return m_recordingPath; }

public Q_SLOTS:
    void open(bb::cascades::multimedia::CameraUnit::Type unit = CameraUnit::Rear);
    void close();
    void startViewfinder();
    void stopViewfinder();
    void startVideoCapture();
    void stopVideoCapture();

Q_SIGNALS:
    void cameraOpened();
    void cameraOpenFailed(bb::cascades::multimedia::CameraError::Type error);
    void cameraClosed();
    void viewfinderStarted();
    void viewfinderStartFailed(bb::cascades::multimedia::CameraError::Type error);
    void viewfinderStopped();
    void videoCaptureStarted();
    void videoCaptureStopped(const QString& fileName);
    void videoCaptureFailed(bb::cascades::multimedia::CameraError::Type error);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    template <typename F>
    void later(F emitIt);
    QString finishRecording();

    CameraUnit::Type m_unit = CameraUnit::None;
    bool m_viewfinder = false;
    CameraSettings m_settings;
    QString m_recordingPath;
    std::unique_ptr<corvid::platform::FixtureRecorder> m_recorder;
    QTimer* m_cardTimer = nullptr;
    QElapsedTimer m_cardClock;
};

}  // namespace bb::cascades::multimedia
