/*
 * Holds camera options as plain values: each setter stores its argument unchanged, with no range
 * checks and no change signals, and each getter returns the stored copy. Being a QObject, it can
 * be given a parent that deletes it.
 */
#pragma once
// The settings a camera takes with applySettings() and hands out with getSettings().

#include <bb/cascades/multimedia/CameraTypes.h>

#include <QObject>
#include <QSize>
#include <QString>

namespace bb::cascades::multimedia {

class CameraSettings : public QObject {
    Q_OBJECT
public:
    explicit CameraSettings(QObject* parent = nullptr) : QObject(parent) {}

    CameraMode::Type cameraMode() const { return m_mode; }
    void setCameraMode(CameraMode::Type mode) { m_mode = mode; }
    QString cameraRollPath() const { return m_rollPath; }
    void setCameraRollPath(const QString& path) { m_rollPath = path; }
    QSize captureResolution() const { return m_resolution; }
    void setCaptureResolution(const QSize& size) { m_resolution = size; }
    CameraUnit::Type cameraUnit() const { return m_unit; }
    void setCameraUnit(CameraUnit::Type unit) { m_unit = unit; }

private:
    CameraMode::Type m_mode = CameraMode::Photo;
    QString m_rollPath;
    // Stays an invalid QSize (-1 by -1) until setCaptureResolution is called.
    QSize m_resolution;
    CameraUnit::Type m_unit = CameraUnit::None;
};

}  // namespace bb::cascades::multimedia
