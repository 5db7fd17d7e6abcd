// The camera library stand-in. State lives in a table of handles guarded by
// one mutex; status callbacks run on threads of the library (the recorder's
// thread, or a short-lived notifier joined when the viewfinder stops), never
// while that mutex is held, so a callback may call back into the library.

#include <camera/camera_api.h>

#include "corvid/platform/camera_script.h"
#include "corvid/platform/trace.h"
#include "fixture_recorder.h"
#include "test_card.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QPointer>
#include <QSize>
#include <QThread>

#include <cstdarg>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using corvid::platform::FixtureRecorder;

struct Handle {
    camera_unit_t unit = CAMERA_UNIT_NONE;
    int vfMode = CAMERA_VFMODE_DEFAULT;
    bool viewfinder = false;
    // Encoder parameters set by camera_private_set_videoencoder_parameter, keyed by their
    // CAMERA_VENC key. The getter reads a key that was never set as 0.
    std::map<int, unsigned> encoder;
    // The status callback and argument given to camera_start_viewfinder. stopRecording sends
    // VIDEO_STOPPED or RECORDING_ERROR here, not to the callback given to camera_start_video.
    camera_status_callback_t vfStatus = nullptr;
    void* vfArg = nullptr;
    // Non-null only while a recording runs. camera_start_video refuses with CAMERA_EALREADY while
    // it is set, and stopRecording swaps it out to end the recording.
    std::unique_ptr<FixtureRecorder> recorder;
    // One thread per queued status callback. Each runs as soon as it is created, and joinNotifiers
    // collects them.
    std::vector<std::thread> notifiers;
    // From the viewfinder and video properties: the window drawn into and the sizes.
    QString vfWindow;
    QSize vfSize, videoSize;
    // A QPointer, so it reads as null once the feed object is deleted.
    QPointer<QObject> testCard;
};

// Guards g_handles, g_nextHandle and the fields of every Handle. No callback runs while it is
// held.
std::mutex g_mutex;
std::map<int, std::shared_ptr<Handle>> g_handles;
// Only ever incremented, so handle ids start at 1 and are not reused within a process, even after
// a close.
int g_nextHandle = 1;

// Reread on every call, so a test can change the CORVID_CAMAPI_ variables between two calls and
// the next call follows them.
corvid::platform::CameraScript script() { return corvid::platform::cameraScript("CORVID_CAMAPI"); }

// Adds call, handle and result to the call's own fields and writes one "camapi" trace line. It
// returns the result unchanged, so each entry point can end with return traced(...).
int traced(const char* call, int handle, int result, QJsonObject fields = {}) {
    fields.insert(QStringLiteral("call"), QLatin1String(call));
    fields.insert(QStringLiteral("handle"), handle);
    fields.insert(QStringLiteral("result"), result);
    corvid::platform::trace(QStringLiteral("camapi"), fields);
    return result;
}

// Holds the lock only for the lookup. An unknown handle gives null, which the callers turn into
// CAMERA_EINVAL.
std::shared_ptr<Handle> find(camera_handle_t h) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_handles.find(h);
    return it == g_handles.end() ? nullptr : it->second;
}

// Delivers one status on a library thread; joined when the handle's
// viewfinder stops or the handle closes.
void notifyLater(const std::shared_ptr<Handle>& h, camera_handle_t handle, camera_status_callback_t cb, void* arg,
                 camera_devstatus_t status, uint16_t extra) {
    // Without a callback, no thread is started.
    if (!cb) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    // The lambda copies the handle, status, extra value and argument, so the callback never
    // touches Handle. It runs on its own thread and can take g_mutex as soon as this function
    // releases it.
    h->notifiers.emplace_back([=] { cb(handle, status, extra, arg); });
}

void joinNotifiers(const std::shared_ptr<Handle>& h) {
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // The threads are taken out under the lock but joined outside it. A callback that calls
        // back into the library needs g_mutex, and joining it while holding the lock would
        // deadlock. Notifiers queued after the swap wait for the next join.
        threads.swap(h->notifiers);
    }
    for (std::thread& t : threads) t.join();
}

// The C type a key's value was passed as. Bad marks a key the current call does not know.
enum class ValueType { Int, Double, String, Bad };

// Reads (key, value) pairs up to the end key into `pairs`; the type of each
// value follows from its key. Returns CAMERA_EINVAL at an unknown key, since
// the rest of the list cannot be read without knowing its type.
template <typename TypeOf>
int readPairs(va_list ap, TypeOf typeOf, QJsonArray* pairs, std::map<int, QVariant>* values) {
    // Reads at most 64 pairs. A list whose end key is missing fails with CAMERA_EINVAL instead of
    // reading on past the arguments.
    for (int guard = 0; guard < 64; ++guard) {
        const int key = va_arg(ap, int);
        if (key == CAMERA_PROP_END) return CAMERA_EOK;
        QJsonValue v;
        switch (typeOf(key)) {
            case ValueType::Int:
                v = va_arg(ap, int);
                break;
            case ValueType::Double:
                v = va_arg(ap, double);
                break;
            case ValueType::String: {
                const char* s = va_arg(ap, const char*);
                // A null string pointer is stored as an empty string.
                v = s ? QString::fromUtf8(s) : QString();
                break;
            }
            case ValueType::Bad:
                // The unknown key is traced with "?" as its value, because its value cannot be
                // read safely.
                pairs->append(QJsonArray{key, QStringLiteral("?")});
                return CAMERA_EINVAL;
        }
        pairs->append(QJsonArray{key, v});
        // A key given twice keeps its last value in `values`, while `pairs` traces both.
        if (values) (*values)[key] = v.toVariant();
    }
    return CAMERA_EINVAL;  // no end key in sight
}

// The keys camera_private_set_vf_property accepts, with the type each value is passed as. The
// frame rate is read as double, the type any floating value is promoted to in a variable argument
// list.
ValueType vfType(int key) {
    switch (key) {
        case CAMERA_VF_PROP_WIN_GROUPID:
        case CAMERA_VF_PROP_WIN_ID:
            return ValueType::String;
        case CAMERA_VF_PROP_FRAMERATE:
            return ValueType::Double;
        case CAMERA_VF_PROP_WIDTH:
        case CAMERA_VF_PROP_HEIGHT:
        case CAMERA_VF_PROP_CREATE_WINDOW:
        case CAMERA_VF_PROP_VIDEO_MODE:
            return ValueType::Int;
        default:
            return ValueType::Bad;
    }
}

// The keys _camera_set_video_property accepts. Any other key ends the reading with CAMERA_EINVAL.
ValueType videoType(int key) {
    switch (key) {
        case CAMERA_VIDEO_PROP_FRAMERATE:
            return ValueType::Double;
        case CAMERA_VIDEO_PROP_WIDTH:
        case CAMERA_VIDEO_PROP_HEIGHT:
        case CAMERA_VIDEO_PROP_AUDIO:
        case CAMERA_VIDEO_PROP_STABILIZATION:
            return ValueType::Int;
        default:
            return ValueType::Bad;
    }
}

// The five encoder parameters that can be set or read. Every value is an int on the way in and an
// unsigned pointer on the way out.
bool encoderKey(int key) {
    return key == CAMERA_VENC_BITRATE || key == CAMERA_VENC_KEYFRAME_INTERVAL || key == CAMERA_VENC_PROFILE ||
           key == CAMERA_VENC_LEVEL || key == CAMERA_VENC_RATE_CONTROL;
}

// Also gives the names used in the units list and in the fail steps "open_front" and "open_rear".
// Any other unit gives an empty string, which camera_open reports as CAMERA_ENODEV.
QString unitName(camera_unit_t unit) {
    return unit == CAMERA_UNIT_FRONT  ? QStringLiteral("front")
           : unit == CAMERA_UNIT_REAR ? QStringLiteral("rear")
                                      : QString();
}

// The test card runs on the interface thread only (the drawing surfaces live there).
bool onInterfaceThread() {
    // False when there is no application object yet, and on any thread other than the
    // application's.
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

void startTestCard(Handle& h) {
    // No card is drawn off the interface thread, or when no window id has reached
    // camera_private_set_vf_property before the viewfinder starts.
    if (!onInterfaceThread() || h.vfWindow.isEmpty()) return;
    h.testCard = new corvid::platform::TestCardFeed(h.vfWindow, unitName(h.unit), h.vfSize);
}

// Clears the pointer first, then deletes the feed at once on the interface thread, or with
// deleteLater from any other thread.
void endTestCard(Handle& h) {
    QObject* card = h.testCard;
    h.testCard = nullptr;
    if (!card) return;
    if (onInterfaceThread())
        delete card;
    else
        card->deleteLater();
}

// Ends a recording: the file is completed outside the table lock.
int stopRecording(const std::shared_ptr<Handle>& h, camera_handle_t handle) {
    // Swaps the recorder out under the lock and calls finish() outside it. A second stop therefore
    // finds nothing and returns CAMERA_EALREADY. An incomplete file gives RECORDING_ERROR and
    // CAMERA_EIO.
    std::unique_ptr<FixtureRecorder> recorder;
    camera_status_callback_t cb;
    void* arg;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        recorder.swap(h->recorder);
        cb = h->vfStatus;
        arg = h->vfArg;
    }
    if (!recorder) return CAMERA_EALREADY;
    const bool whole = recorder->finish();
    notifyLater(h, handle, cb, arg, whole ? CAMERA_STATUS_VIDEO_STOPPED : CAMERA_STATUS_RECORDING_ERROR, 0);
    return whole ? CAMERA_EOK : CAMERA_EIO;
}

}  // namespace

extern "C" {

// Checks, in order: a null handle pointer gives CAMERA_EINVAL; an unknown unit, or one missing
// from the script's units, gives CAMERA_ENODEV; the fail step "open_<unit>" gives CAMERA_EBUSY; a
// unit another handle already holds also gives CAMERA_EBUSY.
int camera_open(camera_unit_t unit, uint32_t mode, camera_handle_t* handle) {
    const QJsonObject args{{"unit", int(unit)}, {"mode", int(mode)}};
    if (!handle) return traced("camera_open", -1, CAMERA_EINVAL, args);
    *handle = CAMERA_HANDLE_INVALID;
    const QString name = unitName(unit);
    if (name.isEmpty()) return traced("camera_open", -1, CAMERA_ENODEV, args);
    const auto s = script();
    if (!s.units.contains(name)) return traced("camera_open", -1, CAMERA_ENODEV, args);
    if (s.fails(QStringLiteral("open_") + name)) return traced("camera_open", -1, CAMERA_EBUSY, args);
    // The lock spans both the busy check and the insert, so two concurrent opens cannot both take
    // the same unit.
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const auto& [id, h] : g_handles) {
        if (h->unit == unit) return traced("camera_open", -1, CAMERA_EBUSY, args);
    }
    auto h = std::make_shared<Handle>();
    h->unit = unit;
    const int id = g_nextHandle++;
    g_handles[id] = h;
    *handle = id;
    return traced("camera_open", id, CAMERA_EOK, args);
}

// Each call keeps the Handle alive through its shared_ptr even if camera_close erases it from the
// table in the meantime. Most fields are read and written under g_mutex.
int camera_close(camera_handle_t handle) {
    auto h = find(handle);
    if (!h) return traced("camera_close", handle, CAMERA_EINVAL);
    // The result is ignored; a handle that is not recording gives CAMERA_EALREADY here,
    // harmlessly.
    stopRecording(h, handle);
    joinNotifiers(h);
    endTestCard(*h);
    std::lock_guard<std::mutex> lock(g_mutex);
    g_handles.erase(handle);
    return traced("camera_close", handle, CAMERA_EOK);
}

// With a null array, count reports every scripted size. With an array, at most array_size sizes
// are copied and count says how many. For example, 3 scripted sizes and array_size 2 give two
// entries and count 2.
int camera_get_video_output_resolutions(camera_handle_t handle, camera_res_t* array, uint32_t array_size,
                                        uint32_t* count) {
    QJsonObject args{{"arraySize", int(array_size)}, {"withArray", array != nullptr}};
    if (!find(handle) || !count) return traced("camera_get_video_output_resolutions", handle, CAMERA_EINVAL, args);
    const auto s = script();
    if (s.fails(QStringLiteral("get_video_output_resolutions")))
        return traced("camera_get_video_output_resolutions", handle, CAMERA_EIO, args);
    uint32_t n = uint32_t(s.resolutions.size());
    if (array) {
        n = qMin(n, array_size);
        for (uint32_t i = 0; i < n; ++i)
            array[i] =
                camera_res_t{uint32_t(s.resolutions.at(int(i)).width()), uint32_t(s.resolutions.at(int(i)).height())};
    }
    *count = n;
    args.insert(QStringLiteral("count"), int(n));
    return traced("camera_get_video_output_resolutions", handle, CAMERA_EOK, args);
}

int camera_set_vf_mode(camera_handle_t handle, int mode) {
    auto h = find(handle);
    const QJsonObject args{{"mode", mode}};
    // The range check comes before the scripted failure, so an out-of-range mode gives
    // CAMERA_EINVAL even when "set_vf_mode" is set to fail.
    if (!h || mode < CAMERA_VFMODE_DEFAULT || mode > CAMERA_VFMODE_MAX)
        return traced("camera_set_vf_mode", handle, CAMERA_EINVAL, args);
    if (script().fails(QStringLiteral("set_vf_mode"))) return traced("camera_set_vf_mode", handle, CAMERA_EIO, args);
    std::lock_guard<std::mutex> lock(g_mutex);
    h->vfMode = mode;
    return traced("camera_set_vf_mode", handle, CAMERA_EOK, args);
}

int camera_private_set_vf_property(camera_handle_t handle, ...) {
    QJsonArray pairs;
    va_list ap;
    va_start(ap, handle);
    std::map<int, QVariant> values;
    // The arguments are read before the handle is checked, so the trace shows the pairs even when
    // the handle is unknown.
    int rc = readPairs(ap, vfType, &pairs, &values);
    va_end(ap);
    auto h = find(handle);
    // The first error wins: unreadable pairs, then an unknown handle, then the scripted failure.
    if (rc == CAMERA_EOK && !h) rc = CAMERA_EINVAL;
    if (rc == CAMERA_EOK && script().fails(QStringLiteral("set_vf_property"))) rc = CAMERA_EIO;
    if (rc == CAMERA_EOK) {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (values.count(CAMERA_VF_PROP_WIN_ID)) h->vfWindow = values[CAMERA_VF_PROP_WIN_ID].toString();
        // The viewfinder size changes only when width and height arrive in the same call.
        if (values.count(CAMERA_VF_PROP_WIDTH) && values.count(CAMERA_VF_PROP_HEIGHT))
            h->vfSize = QSize(values[CAMERA_VF_PROP_WIDTH].toInt(), values[CAMERA_VF_PROP_HEIGHT].toInt());
    }
    return traced("camera_private_set_vf_property", handle, rc, {{"pairs", pairs}});
}

int camera_start_viewfinder(camera_handle_t handle, camera_frame_callback_t frame_cb,
                            camera_status_callback_t status_cb, void* arg) {
    auto h = find(handle);
    const QJsonObject args{{"frameCallback", frame_cb != nullptr}, {"statusCallback", status_cb != nullptr}};
    if (!h) return traced("camera_start_viewfinder", handle, CAMERA_EINVAL, args);
    // The scripted failure is checked before the already-running check, so "start_viewfinder"
    // gives CAMERA_EIO even while the viewfinder runs.
    if (script().fails(QStringLiteral("start_viewfinder")))
        return traced("camera_start_viewfinder", handle, CAMERA_EIO, args);
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (h->viewfinder) return traced("camera_start_viewfinder", handle, CAMERA_EALREADY, args);
        h->viewfinder = true;
        h->vfStatus = status_cb;
        h->vfArg = arg;
    }
    startTestCard(*h);
    // VIEWFINDER_STARTED arrives on a notifier thread and may run before this call returns.
    notifyLater(h, handle, status_cb, arg, CAMERA_STATUS_VIEWFINDER_STARTED, 0);
    return traced("camera_start_viewfinder", handle, CAMERA_EOK, args);
}

int camera_stop_viewfinder(camera_handle_t handle) {
    auto h = find(handle);
    if (!h) return traced("camera_stop_viewfinder", handle, CAMERA_EINVAL);
    // A running recording is ended first, so its stopped status goes to the viewfinder's callback
    // too.
    stopRecording(h, handle);
    camera_status_callback_t cb;
    void* arg;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // This early return does not join notifiers; they wait for the next stop or close.
        if (!h->viewfinder) return traced("camera_stop_viewfinder", handle, CAMERA_EALREADY);
        h->viewfinder = false;
        cb = h->vfStatus;
        arg = h->vfArg;
    }
    notifyLater(h, handle, cb, arg, CAMERA_STATUS_VIEWFINDER_STOPPED, 0);
    // Once the joins finish, no notifier thread of this handle is still running when the call
    // returns.
    joinNotifiers(h);
    endTestCard(*h);
    return traced("camera_stop_viewfinder", handle, CAMERA_EOK);
}

int _camera_set_video_property(camera_handle_t handle, ...) {
    QJsonArray pairs;
    va_list ap;
    va_start(ap, handle);
    std::map<int, QVariant> values;
    int rc = readPairs(ap, videoType, &pairs, &values);
    va_end(ap);
    auto h = find(handle);
    if (rc == CAMERA_EOK && !h) rc = CAMERA_EINVAL;
    if (rc == CAMERA_EOK && script().fails(QStringLiteral("set_video_property"))) rc = CAMERA_EIO;
    // The video size is stored only when width and height arrive together. Any other property is
    // traced but not kept.
    if (rc == CAMERA_EOK && values.count(CAMERA_VIDEO_PROP_WIDTH) && values.count(CAMERA_VIDEO_PROP_HEIGHT)) {
        std::lock_guard<std::mutex> lock(g_mutex);
        h->videoSize = QSize(values[CAMERA_VIDEO_PROP_WIDTH].toInt(), values[CAMERA_VIDEO_PROP_HEIGHT].toInt());
    }
    return traced("_camera_set_video_property", handle, rc, {{"pairs", pairs}});
}

// Every key is read as int and kept as unsigned in the handle's encoder map.
int camera_private_set_videoencoder_parameter(camera_handle_t handle, ...) {
    QJsonArray pairs;
    std::map<int, QVariant> values;
    va_list ap;
    va_start(ap, handle);
    int rc = readPairs(
        ap, [](int key) { return encoderKey(key) ? ValueType::Int : ValueType::Bad; }, &pairs, &values);
    va_end(ap);
    auto h = find(handle);
    if (rc == CAMERA_EOK && !h) rc = CAMERA_EINVAL;
    if (rc == CAMERA_EOK && script().fails(QStringLiteral("set_videoencoder_parameter"))) rc = CAMERA_EIO;
    if (rc == CAMERA_EOK) {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (const auto& [key, v] : values) h->encoder[key] = v.toUInt();
    }
    return traced("camera_private_set_videoencoder_parameter", handle, rc, {{"pairs", pairs}});
}

// Reads key and output pointer pairs until the end key. With an unknown handle the loop does not
// run and nothing is read. The first unknown key, null pointer or 65th pair stops with
// CAMERA_EINVAL; values already written stay written.
int camera_private_get_videoencoder_parameter(camera_handle_t handle, ...) {
    auto h = find(handle);
    QJsonArray pairs;
    int rc = h ? CAMERA_EOK : CAMERA_EINVAL;
    va_list ap;
    va_start(ap, handle);
    for (int guard = 0; rc == CAMERA_EOK; ++guard) {
        const int key = va_arg(ap, int);
        if (key == CAMERA_PROP_END) break;
        unsigned* out = va_arg(ap, unsigned*);
        if (!encoderKey(key) || !out || guard >= 64) {
            rc = CAMERA_EINVAL;
            break;
        }
        std::lock_guard<std::mutex> lock(g_mutex);
        const auto it = h->encoder.find(key);
        *out = it == h->encoder.end() ? 0u : it->second;
        pairs.append(QJsonArray{key, int(*out)});
    }
    va_end(ap);
    return traced("camera_private_get_videoencoder_parameter", handle, rc, {{"pairs", pairs}});
}

// Checks, in order: unknown handle or empty file name gives CAMERA_EINVAL; the "start_video" fail
// step gives CAMERA_EIO; a stopped viewfinder gives CAMERA_EINVAL; a running recording gives
// CAMERA_EALREADY.
int camera_start_video(camera_handle_t handle, const char* filename, camera_frame_callback_t frame_cb,
                       camera_status_callback_t status_cb, void* arg) {
    const QString file = filename ? QString::fromUtf8(filename) : QString();
    const QJsonObject args{
        {"file", file}, {"frameCallback", frame_cb != nullptr}, {"statusCallback", status_cb != nullptr}};
    auto h = find(handle);
    if (!h || file.isEmpty()) return traced("camera_start_video", handle, CAMERA_EINVAL, args);
    const auto s = script();
    if (s.fails(QStringLiteral("start_video"))) return traced("camera_start_video", handle, CAMERA_EIO, args);
    QSize size;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!h->viewfinder) return traced("camera_start_video", handle, CAMERA_EINVAL, args);
        if (h->recorder) return traced("camera_start_video", handle, CAMERA_EALREADY, args);
        // The video size when one was set, else the viewfinder size. When neither was set the size
        // is invalid (-1 by -1), and the qMax calls below turn it into 0 by 0.
        size = h->videoSize.isValid() ? h->videoSize : h->vfSize;
    }
    auto recorder = std::make_unique<FixtureRecorder>();
    const int64_t rate = s.bytesPerSecond;
    // The first report sends VIDEO_STARTED once. Every report then sends FRAME_STATS with whole
    // seconds written, capped at 0xFFFF. For example, 1000000 bytes at 400000 per second gives 2.
    // These go to start_video's callback.
    auto progress = [handle, status_cb, arg, rate, first = true](int64_t written) mutable {
        if (!status_cb) return;
        if (first) {
            first = false;
            status_cb(handle, CAMERA_STATUS_VIDEO_STARTED, 0, arg);
        }
        status_cb(handle, CAMERA_STATUS_FRAME_STATS, uint16_t(qMin<int64_t>(written / rate, 0xFFFF)), arg);
    };
    // A fixture given is copied; without one the library writes its own movie of the size set.
    const bool started = s.fixture.isEmpty()
                             ? recorder->startOwnMovie(file.toStdString(), rate, qMax(size.width(), 0),
                                                       qMax(size.height(), 0), s.fileSize, progress)
                             : recorder->start(s.fixture.toStdString(), file.toStdString(), rate, progress);
    // On failure no recorder is stored, so the handle can try again.
    if (!started) return traced("camera_start_video", handle, CAMERA_EIO, args);
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        h->recorder = std::move(recorder);
    }
    return traced("camera_start_video", handle, CAMERA_EOK, args);
}

// CAMERA_EALREADY when no recording runs, CAMERA_EIO when the recorder reports its file
// incomplete.
int camera_stop_video(camera_handle_t handle) {
    auto h = find(handle);
    if (!h) return traced("camera_stop_video", handle, CAMERA_EINVAL);
    return traced("camera_stop_video", handle, stopRecording(h, handle));
}

}  // extern "C"
