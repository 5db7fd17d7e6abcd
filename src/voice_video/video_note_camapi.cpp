/*
 * Records one video message through the camera API. start makes a fresh capture folder under the
 * data folder and an mp4 path. It then opens the front camera, or the rear one when that fails,
 * picks a size and opens the viewfinder in a window of the given window group. Video and encoder
 * settings are applied before recording starts. stop ends recording and hands the file to the
 * caller; tearDown undoes a failed start, removing the file and its capture folder. The status
 * callback logs camera events, and all progress goes to stderr.
 */
#include "voice_video/video_note_camapi.h"
#include "common/data_folder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Squares above this side are never chosen as the square; if no square fits, the smallest offered
// size is used.
constexpr int kMaxSquareSide = 360;
// Used for both the viewfinder and the recording; with a keyframe interval of 15, this gives one
// keyframe per second.
constexpr double kFrameRate = 15.0;
// The viewfinder window the camera creates in the application's window group.
const char kViewfinderWindow[] = "corvidVideoNoteVf";

// Milliseconds since the epoch, used to name the capture folder and the file; the two calls can
// give different values.
QString now_ms_text() { return QString::number(QDateTime::currentMSecsSinceEpoch()); }

}  // namespace

QString video_note_output_dir(const QString &dataDir) {
    return QDir(dataDir).filePath(QLatin1String(corvid::data_folder::kVideoNotesDir));
}

QSize pick_video_note_size(const QList<QSize> &offered) {
    // QSize(-1,-1) is invalid and marks "none found yet" for both candidates.
    QSize smallest(-1, -1), square(-1, -1);
    for (const QSize &s : offered) {
        if (s.width() < 1 || s.height() < 1) continue;
        // The strict comparison keeps the first of equal-area sizes. Sizes with a side below 1 are
        // skipped, so an empty or all-invalid list returns (-1,-1).
        if (!smallest.isValid() || s.width() * s.height() < smallest.width() * smallest.height()) smallest = s;
        if (s.width() == s.height() && s.width() <= kMaxSquareSide && (!square.isValid() || s.width() > square.width()))
            square = s;
    }
    // Offered 640x480, 320x240 and 288x288 give 288x288; without the square, 320x240 is returned
    // as the smallest.
    return square.isValid() ? square : smallest.isValid() ? smallest : QSize(-1, -1);
}

QSize pickVideoNoteCamApiResolution(camera_handle_t handle) {
    if (handle == CAMERA_HANDLE_INVALID) return {-1, -1};
    uint32_t count = 0;
    // The first call only asks for the count; the second fills a buffer of that size.
    int err = camera_get_video_output_resolutions(handle, nullptr, 0, &count);
    if (err != CAMERA_EOK || count == 0) {
        std::fprintf(stderr, "ui: video_note camapi get_video_output_resolutions presize err=%d n=%u\n", err, count);
        return {-1, -1};
    }
    std::vector<camera_res_t> sizes(count);
    uint32_t got = 0;
    err = camera_get_video_output_resolutions(handle, sizes.data(), count, &got);
    if (err != CAMERA_EOK || got == 0) {
        std::fprintf(stderr, "ui: video_note camapi get_video_output_resolutions err=%d got=%u\n", err, got);
        return {-1, -1};
    }
    QList<QSize> offered;
    QStringList listed;
    // Bounded by both counts, so a larger "got" never reads past the buffer.
    for (uint32_t i = 0; i < got && i < count; ++i) {
        const QSize s(int32_t(sizes[i].width), int32_t(sizes[i].height));
        offered << s;
        if (s.width() >= 1 && s.height() >= 1) listed << QStringLiteral("%1x%2").arg(s.width()).arg(s.height());
    }
    std::fprintf(stderr, "ui: video_note camapi supportedVideoRes n=%u [%s]\n", got,
                 listed.join(QStringLiteral(", ")).toUtf8().constData());
    return pick_video_note_size(offered);
}

// Unset, empty or starting with '0' means quiet: "1" or "yes" turn verbose logging on, while "0"
// or "00" leave it off.
bool video_note_status_log_verbose(const char *value) { return value && value[0] != '\0' && value[0] != '0'; }

extern "C" void corvid_video_note_camapi_status_cb(camera_handle_t, camera_devstatus_t status, uint16_t extra, void *) {
    // Decided once; any thread that gets here first computes the same value.
    static std::atomic<int> verbosity{-1};
    int v = verbosity.load();
    if (v < 0) {
        v = video_note_status_log_verbose(std::getenv("CORVID_CAMAPI_STATUS_LOG")) ? 1 : 0;
        int unset = -1;
        // If another thread stored its value first, that stored value is used, so every caller
        // agrees.
        if (!verbosity.compare_exchange_strong(unset, v)) v = unset;
    }
    // Frame statistics are dropped unless verbose; every other status is logged.
    if (v == 0 && status == CAMERA_STATUS_FRAME_STATS) return;
    std::fprintf(stderr, "ui: video_note camapi status=%d extra=%u\n", int(status), unsigned(extra));
}

VideoNoteCamApiCapture::~VideoNoteCamApiCapture() {
    if (m_handle != CAMERA_HANDLE_INVALID) {
        // A capture still open when the object dies is stopped, and its unsent file is deleted.
        const QString file = stop();
        if (!file.isEmpty()) QFile::remove(file);
    }
}

void VideoNoteCamApiCapture::tearDown() {
    if (m_handle != CAMERA_HANDLE_INVALID) {
        // Recording is stopped before the viewfinder, and both before the camera is closed, the
        // same order stop uses.
        if (m_recording) camera_stop_video(m_handle);
        camera_stop_viewfinder(m_handle);
        camera_close(m_handle);
        m_handle = CAMERA_HANDLE_INVALID;
    }
    m_recording = false;
    m_startedAtMs = 0;
    // A failed attempt leaves no empty capture folder behind.
    if (!m_file.isEmpty()) QFile::remove(m_file);
    // Only a per-capture folder is removed, never the shared base folder that start falls back to;
    // rmdir leaves a non-empty folder in place.
    if (!m_dir.isEmpty() && m_dir.contains(QLatin1String("/cap-"))) QDir().rmdir(m_dir);
    m_file.clear();
    m_dir.clear();
}

bool VideoNoteCamApiCapture::start(const QString &dataDir, const QString &windowGroup, QString *toast) {
    const QString base = video_note_output_dir(dataDir);
    QDir().mkpath(base);
    const QString dir = QDir(base).absoluteFilePath(QStringLiteral("cap-") + now_ms_text());
    // If the capture folder cannot be made, the file goes straight into the base folder.
    m_dir = QDir().mkpath(dir) ? dir : base;
    std::fprintf(stderr, "ui: video_note cap_dir=%s\n", m_dir.toUtf8().constData());
    m_startedAtMs = 0;
    m_file = QDir(m_dir).absoluteFilePath(QStringLiteral("VID_%1.mp4").arg(now_ms_text()));
    std::fprintf(stderr, "ui: video_note camapi recording_path=%s\n", m_file.toUtf8().constData());

    camera_handle_t handle = CAMERA_HANDLE_INVALID;
    int err = camera_open(CAMERA_UNIT_FRONT, CAMERA_MODE_ALL, &handle);
    if (err != CAMERA_EOK) {
        std::fprintf(stderr, "ui: video_note camapi open(front) err=%d\n", err);
        // *toast is written only on a failed open or a failed recording start, where toast must
        // point to a string; the other failures return false and leave it untouched.
        err = camera_open(CAMERA_UNIT_REAR, CAMERA_MODE_ALL, &handle);
        if (err != CAMERA_EOK) {
            std::fprintf(stderr, "ui: video_note camapi open(rear) err=%d\n", err);
            *toast = QStringLiteral("Camera: can't open");
            tearDown();
            return false;
        }
    }
    // The handle is stored before any later step can fail, so tearDown can close the camera.
    m_handle = handle;
    const QSize size = pickVideoNoteCamApiResolution(handle);
    if (size.width() < 1 || size.height() < 1) {
        std::fprintf(stderr, "ui: video_note camapi no supported resolutions\n");
        tearDown();
        return false;
    }
    const int w = size.width(), h = size.height();
    std::fprintf(stderr, "ui: video_note camapi chosen=%ux%u fps=%.1f\n", unsigned(w), unsigned(h), kFrameRate);
    if ((err = camera_set_vf_mode(handle, CAMERA_VFMODE_VIDEO)) != CAMERA_EOK) {
        std::fprintf(stderr, "ui: video_note camapi set_vf_mode err=%d\n", err);
        tearDown();
        return false;
    }
    const QByteArray group = windowGroup.toUtf8();
    err = camera_private_set_vf_property(handle, CAMERA_VF_PROP_WIN_GROUPID, group.constData(), CAMERA_VF_PROP_WIN_ID,
                                         kViewfinderWindow, CAMERA_VF_PROP_CREATE_WINDOW, 1, CAMERA_VF_PROP_VIDEO_MODE,
                                         1, CAMERA_VF_PROP_WIDTH, w, CAMERA_VF_PROP_HEIGHT, h, CAMERA_VF_PROP_FRAMERATE,
                                         kFrameRate, CAMERA_PROP_END);
    if (err != CAMERA_EOK) {
        std::fprintf(stderr, "ui: video_note camapi set_vf_property err=%d\n", err);
        tearDown();
        return false;
    }
    // The viewfinder runs before the video settings and the recording start; the status callback
    // ignores the handle and user pointer it is given.
    if ((err = camera_start_viewfinder(handle, nullptr, corvid_video_note_camapi_status_cb, this)) != CAMERA_EOK) {
        std::fprintf(stderr, "ui: video_note camapi start_viewfinder err=%d\n", err);
        tearDown();
        return false;
    }
    err = _camera_set_video_property(handle, CAMERA_VIDEO_PROP_WIDTH, w, CAMERA_VIDEO_PROP_HEIGHT, h,
                                     CAMERA_VIDEO_PROP_FRAMERATE, kFrameRate, CAMERA_VIDEO_PROP_AUDIO, 1,
                                     CAMERA_VIDEO_PROP_STABILIZATION, 1, CAMERA_PROP_END);
    if (err != CAMERA_EOK) {
        std::fprintf(stderr, "ui: video_note camapi set_video_property err=%d\n", err);
        tearDown();
        return false;
    }
    err = camera_private_set_videoencoder_parameter(handle, CAMERA_VENC_RATE_CONTROL, 1, CAMERA_VENC_BITRATE, 600000,
                                                    CAMERA_VENC_KEYFRAME_INTERVAL, 15, CAMERA_VENC_PROFILE, 1,
                                                    CAMERA_VENC_LEVEL, 0, CAMERA_PROP_END);
    // Encoder settings that fail are only logged, and recording goes ahead; on success they are
    // read back only for the log.
    if (err != CAMERA_EOK) {
        std::fprintf(stderr, "ui: video_note camapi set_videoencoder_parameter err=%d\n", err);
    } else {
        uint32_t bitrate = 0, keyint = 0, rc = 0;
        const int gerr = camera_private_get_videoencoder_parameter(handle, CAMERA_VENC_BITRATE, &bitrate,
                                                                   CAMERA_VENC_KEYFRAME_INTERVAL, &keyint,
                                                                   CAMERA_VENC_RATE_CONTROL, &rc, CAMERA_PROP_END);
        std::fprintf(stderr, "ui: video_note camapi encoder bitrate=%u keyint=%u rc=%d gerr=%d\n", bitrate, keyint,
                     int(rc), gerr);
    }
    // The path is passed in the file system's encoding, not as raw UTF-16.
    const QByteArray file = QFile::encodeName(m_file);
    if ((err = camera_start_video(handle, file.constData(), nullptr, corvid_video_note_camapi_status_cb, this)) !=
        CAMERA_EOK) {
        std::fprintf(stderr, "ui: video_note camapi start_video err=%d\n", err);
        *toast = QStringLiteral("Video message: capture failed");
        tearDown();
        return false;
    }
    m_recording = true;
    // Set only once recording has really started; failed starts leave it at 0.
    m_startedAtMs = QDateTime::currentMSecsSinceEpoch();
    std::fprintf(stderr, "ui: video_note camapi captureStarted\n");
    return true;
}

QString VideoNoteCamApiCapture::stop() {
    // Without an open camera there is nothing to stop, and the path is empty.
    if (m_handle == CAMERA_HANDLE_INVALID) return {};
    if (m_recording) camera_stop_video(m_handle);
    camera_stop_viewfinder(m_handle);
    camera_close(m_handle);
    m_handle = CAMERA_HANDLE_INVALID;
    // The path is handed out only if recording had started; the file and its folder are left for
    // the caller, who then owns them.
    const QString file = m_recording ? m_file : QString();
    m_recording = false;
    m_file.clear();
    m_dir.clear();
    return file;
}
