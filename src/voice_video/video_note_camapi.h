#pragma once
// Video-note capture through the device's native camera library: the front camera (the rear
// one when the front does not open), a square size of at most 360 where the camera offers one,
// the video viewfinder in the window "corvidVideoNoteVf" and a recording into
// "cache/video-notes/cap-<ms>/VID_<ms>.mp4" of the application data folder. Diagnostics go to
// standard error as "ui: video_note camapi ..." lines.
#include <camera/camera_api.h>

#include <QSize>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// The capture size among the camera's video output sizes: the largest square with a side of at
// most 360, else the one with the smallest area (the first of equals); -1 x -1 when none.
QSize pick_video_note_size(const QList<QSize> &offered);
QSize pickVideoNoteCamApiResolution(camera_handle_t handle);

// The camera library's status callback: one standard error line per status; the frequent frame
// statistics (19) only when CORVID_CAMAPI_STATUS_LOG is set and does not start with "0". The
// setting is read once, on the camera's thread or any other.
extern "C" void corvid_video_note_camapi_status_cb(camera_handle_t handle, camera_devstatus_t status, uint16_t extra,
                                                   void *argument);
// Whether a value of CORVID_CAMAPI_STATUS_LOG asks for the frame statistics.
bool video_note_status_log_verbose(const char *value);

class VideoNoteCamApiCapture {
public:
    ~VideoNoteCamApiCapture();

    // Prepares the capture folder and records; false after any failure, with the capture torn
    // down (its empty folder removed) and *toast the text for the user (may stay empty).
    bool start(const QString &dataDir, const QString &windowGroup, QString *toast);
    bool recording() const { return m_recording; }
    bool open() const { return m_handle != CAMERA_HANDLE_INVALID; }
    // Stops recording and closes the camera; the recorded file (empty when none).
    QString stop();

    const QString &captureDir() const { return m_dir; }
    const QString &captureFile() const { return m_file; }
    qint64 startedAtMs() const { return m_startedAtMs; }

private:
    void tearDown();

    camera_handle_t m_handle = CAMERA_HANDLE_INVALID;
    bool m_recording = false;
    QString m_dir, m_file;
    qint64 m_startedAtMs = 0;
};

// "cache/video-notes" of the application data folder, where the captures go.
QString video_note_output_dir(const QString &dataDir);
