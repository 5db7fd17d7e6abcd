// Video-message capture against the stand-in cameras (camera library and toolkit camera control),
// offscreen: the camera library first, the camera control when a library step fails, the
// failures of each control step, the stop that the control never answers, stops before
// recording and twice, a recorded file gone, and the size stop.
#include <gtest/gtest.h>

#include "voice_video/video_note_camapi.h"
#include "voice_video/video_note_capture.h"

#include <bb/cascades/application.h>
#include <bb/cascades/container.h>
#include <bb/cascades/foreignwindowcontrol.h>
#include <bb/cascades/multimedia/Camera.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

#include "support/pump_until.h"

inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace {

using bb::cascades::Container;
using bb::cascades::ForeignWindowControl;
using bb::cascades::multimedia::Camera;

void ensureApp() {
    static int argc = 1;
    static char name[] = "video_note_capture_test";
    static char *argv[] = {name, nullptr};
    static bb::cascades::Application *app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new bb::cascades::Application(argc, argv);
    }();
    (void)app;
}

void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

const char *const kVariables[] = {"CORVID_CAMAPI_FAIL",      "CORVID_CAMERA_FAIL",      "CORVID_CAMAPI_RESOLUTIONS",
                                  "CORVID_CAMERA_FIXTURE",   "CORVID_CAMERA_BYTE_RATE", "CORVID_CAMERA_FILE_SIZE",
                                  "CORVID_CAMERA_NAME_FORM", "CORVID_DEVICE_ROOT",      "CORVID_CAMERA_UNITS"};

struct Sent {
    qint64 chatId, replyId;
    QString path;
};

class VideoNoteCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApp();
        for (const char *v : kVariables) qunsetenv(v);
        qputenv("CORVID_DEVICE_ROOT", dir.filePath(QStringLiteral("device")).toUtf8());
        qputenv("CORVID_CAMERA_BYTE_RATE", "200000");
        box = new Container();
        viewfinder = new ForeignWindowControl(box);
        viewfinder->setWindowId(QStringLiteral("corvidVideoNoteVf"));
        camera = new Camera(box);
        capture = std::make_unique<VideoNoteCapture>(dir.path());
        VideoNoteCapture *c = capture.get();
        QObject::connect(c, &VideoNoteCapture::toastRequested, [this](const QString &t) { toasts << t; });
        QObject::connect(c, &VideoNoteCapture::logLine, [this](const QString &t) { logs << t; });
        QObject::connect(c, &VideoNoteCapture::playbackMustStop, [this] { ++playbackStops; });
        QObject::connect(c, &VideoNoteCapture::changed, [this] { ++changes; });
        QObject::connect(c, &VideoNoteCapture::clipReady, [this](qint64 chat, qint64 reply, const QString &path) {
            sent.push_back({chat, reply, path});
        });
        capture->setSurfaces(box, viewfinder, camera);
    }
    void TearDown() override {
        capture.reset();
        delete box;
        for (const char *v : kVariables) qunsetenv(v);
    }

    QString notesDir() const { return dir.filePath(QStringLiteral("cache/video-notes")); }
    QStringList capFolders() const {
        return QDir(notesDir()).entryList(QStringList{QStringLiteral("cap-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    }
    void failBothLibraryUnits() { qputenv("CORVID_CAMAPI_FAIL", "open_front,open_rear"); }
    bool recordingStarted() {
        return pump_until([this] { return capture->recording(); }, 20000);
    }

    QTemporaryDir dir;
    Container *box = nullptr;
    ForeignWindowControl *viewfinder = nullptr;
    Camera *camera = nullptr;
    std::unique_ptr<VideoNoteCapture> capture;
    QStringList toasts, logs;
    std::vector<Sent> sent;
    int playbackStops = 0, changes = 0;
};

// The camera library records at once, in the library's window, into cap-<ms>/VID_<ms>.mp4.
TEST_F(VideoNoteCaptureTest, CameraLibraryRecordsAndSendsToTheStartingChat) {
    capture->startVideoNoteCapture(42, 7);
    ASSERT_TRUE(capture->recording());
    EXPECT_EQ(playbackStops, 1);
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(viewfinder->isVisible());
    EXPECT_FALSE(camera->isVisible());
    const QString file = capture->captureFile();
    EXPECT_TRUE(QFileInfo(file).fileName().startsWith(QStringLiteral("VID_")));
    EXPECT_TRUE(QFileInfo(QFileInfo(file).path()).fileName().startsWith(QStringLiteral("cap-")));
    // The stand-in draws its test card into the viewfinder window.
    EXPECT_TRUE(pump_until([this] { return !viewfinder->frame().isNull(); }, 10000));
    settle(300);
    capture->stopVideoNoteCapture(true);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].chatId, 42);
    EXPECT_EQ(sent[0].replyId, 7);
    EXPECT_EQ(sent[0].path, file);
    EXPECT_TRUE(QFileInfo(file).isFile());
    EXPECT_FALSE(capture->active());
    EXPECT_FALSE(box->isVisible());
    EXPECT_TRUE(viewfinder->frame().isNull());
    // A second stop has nothing to stop.
    capture->stopVideoNoteCapture(true);
    EXPECT_EQ(sent.size(), 1u);
}

// Each failing step of the camera library ends that attempt (its folder removed) and the camera
// control records instead; only a failed open and a failed recording start tell the user.
TEST_F(VideoNoteCaptureTest, EachCameraLibraryFailureFallsBackToTheCameraControl) {
    const struct {
        const char *fail;
        const char *resolutions;
        QStringList toasts;
    } cases[] = {
        {"open_front,open_rear", nullptr, {QStringLiteral("Camera: can't open")}},
        {nullptr, "0x480,640x0", {}},
        {"get_video_output_resolutions", nullptr, {}},
        {"set_vf_mode", nullptr, {}},
        {"set_vf_property", nullptr, {}},
        {"start_viewfinder", nullptr, {}},
        {"set_video_property", nullptr, {}},
        {"start_video", nullptr, {QStringLiteral("Video message: capture failed")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fail ? c.fail : c.resolutions);
        toasts.clear();
        sent.clear();
        QDir(notesDir()).removeRecursively();
        if (c.fail) qputenv("CORVID_CAMAPI_FAIL", c.fail);
        if (c.resolutions) qputenv("CORVID_CAMAPI_RESOLUTIONS", c.resolutions);
        capture->startVideoNoteCapture(5, 0);
        EXPECT_TRUE(capture->active());
        EXPECT_EQ(toasts, c.toasts);
        ASSERT_TRUE(recordingStarted());
        EXPECT_TRUE(camera->isVisible());
        EXPECT_FALSE(viewfinder->isVisible());
        EXPECT_EQ(capFolders().size(), 1);
        capture->stopVideoNoteCapture(true);
        ASSERT_TRUE(pump_until([this] { return !sent.empty(); }, 20000));
        EXPECT_TRUE(sent[0].path.startsWith(notesDir() + QStringLiteral("/cap-")));
        EXPECT_FALSE(capture->active());
        EXPECT_FALSE(box->isVisible());
        qunsetenv("CORVID_CAMAPI_FAIL");
        qunsetenv("CORVID_CAMAPI_RESOLUTIONS");
    }
}

// A failing step of the camera control: its log line and toast, the capture torn down without a
// folder left, and the next capture opens the control again.
TEST_F(VideoNoteCaptureTest, CameraControlFailuresTearDownAndTheNextCaptureWorks) {
    const struct {
        const char *step;
        QString log, toast;
    } cases[] = {
        {"open", QStringLiteral("ui: video_note cameraOpenFailed=2"), QStringLiteral("Camera: can't open")},
        {"viewfinder", QStringLiteral("ui: video_note viewfinderStartFailed=1"),
         QStringLiteral("Camera: preview failed")},
        {"capture", QStringLiteral("ui: video_note videoCaptureFailed=1"), QStringLiteral("Camera: capture failed")},
    };
    failBothLibraryUnits();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.step);
        logs.clear();
        toasts.clear();
        QDir(notesDir()).removeRecursively();
        qputenv("CORVID_CAMERA_FAIL", c.step);
        capture->startVideoNoteCapture(5, 0);
        ASSERT_TRUE(pump_until([this] { return !capture->active(); }, 20000));
        EXPECT_EQ(logs, QStringList{c.log});
        EXPECT_EQ(toasts.last(), c.toast);
        EXPECT_FALSE(box->isVisible());
        EXPECT_TRUE(capFolders().isEmpty());
        EXPECT_FALSE(camera->isOpen());
        qunsetenv("CORVID_CAMERA_FAIL");
        capture->startVideoNoteCapture(5, 0);
        ASSERT_TRUE(recordingStarted());
        capture->stopVideoNoteCapture(false);
        ASSERT_TRUE(pump_until([this] { return !capture->active(); }, 20000));
    }
    EXPECT_TRUE(sent.empty());
}

// The camera control's size: the largest with a longer side of at most 280, else the smallest.
TEST_F(VideoNoteCaptureTest, CameraControlSizeIsAppliedAndTheClipHasIt) {
    const struct {
        const char *offered;
        QSize chosen;
    } cases[] = {{"640x480,352x352,288x288", QSize(288, 288)},
                 {"640x480,200x200,280x200,176x144", QSize(280, 200)},
                 {"0x0,1280x720,720x720", QSize(720, 720)}};
    failBothLibraryUnits();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.offered);
        qputenv("CORVID_CAMERA_RESOLUTIONS", c.offered);
        sent.clear();
        EXPECT_EQ(capture->pickVideoNoteCaptureResolution(), c.chosen);
        capture->startVideoNoteCapture(9, 0);
        ASSERT_TRUE(recordingStarted());
        settle(200);
        capture->stopVideoNoteCapture(true);
        ASSERT_TRUE(pump_until([this] { return !sent.empty(); }, 20000));
        QFile f(sent[0].path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray data = f.readAll();
        const int tkhd = data.indexOf("tkhd");
        ASSERT_GT(tkhd, 0);
        const auto be32 = [&](int at) {
            return (quint32(quint8(data[at])) << 24) | (quint32(quint8(data[at + 1])) << 16) |
                   (quint32(quint8(data[at + 2])) << 8) | quint32(quint8(data[at + 3]));
        };
        EXPECT_EQ(be32(tkhd + 4 + 76) >> 16, quint32(c.chosen.width()));
        EXPECT_EQ(be32(tkhd + 4 + 80) >> 16, quint32(c.chosen.height()));
    }
}

// A camera control that never reports the stopped recording: after 5 s the capture is torn down,
// the file kept and nothing sent; capturing works again.
TEST_F(VideoNoteCaptureTest, StopTheCameraNeverAnswersEndsAfterTheWait) {
    failBothLibraryUnits();
    qputenv("CORVID_CAMERA_FAIL", "stop");
    capture->startVideoNoteCapture(5, 0);
    ASSERT_TRUE(recordingStarted());
    settle(200);
    capture->stopVideoNoteCapture(true);
    capture->stopVideoNoteCapture(true);  // a second stop while waiting changes nothing
    EXPECT_TRUE(capture->active());
    EXPECT_TRUE(capture->stopRequested());
    ASSERT_TRUE(pump_until([this] { return !capture->active(); }, VideoNoteCapture::kStopWaitMs + 15000));
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(box->isVisible());
    EXPECT_FALSE(camera->isOpen());
    ASSERT_EQ(capFolders().size(), 1);
    EXPECT_EQ(QDir(notesDir() + QLatin1Char('/') + capFolders().first()).entryList(QDir::Files).size(), 1);
    qunsetenv("CORVID_CAMERA_FAIL");
    capture->startVideoNoteCapture(5, 0);
    ASSERT_TRUE(recordingStarted());
    capture->stopVideoNoteCapture(true);
    ASSERT_TRUE(pump_until([this] { return !sent.empty(); }, 20000));
}

// A capture given up on (its chat left) while the camera control never reports the stopped file:
// the box goes at once and the composer sees no capture, while the control gets its time; then
// the file goes and the next capture works.
TEST_F(VideoNoteCaptureTest, DiscardTheCameraNeverAnswersDeletesTheFileAfterTheWait) {
    failBothLibraryUnits();
    qputenv("CORVID_CAMERA_FAIL", "stop");
    capture->startVideoNoteCapture(5, 0);
    ASSERT_TRUE(recordingStarted());
    ASSERT_TRUE(pump_until([this] { return QFileInfo(camera->recordingPath()).size() > 0; }, 20000));
    const QString file = camera->recordingPath();
    capture->stopVideoNoteCapture(false);
    EXPECT_TRUE(capture->active());
    EXPECT_TRUE(capture->discarding());
    EXPECT_FALSE(box->isVisible());
    ASSERT_TRUE(pump_until([this] { return !capture->active(); }, VideoNoteCapture::kStopWaitMs + 15000));
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(camera->isOpen());
    EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
    qunsetenv("CORVID_CAMERA_FAIL");
    capture->startVideoNoteCapture(5, 0);
    ASSERT_TRUE(recordingStarted());
    EXPECT_TRUE(box->isVisible());
    capture->stopVideoNoteCapture(true);
    ASSERT_TRUE(pump_until([this] { return !sent.empty(); }, 20000));
}

// A stop report that comes late for a recording given up on reaches the next capture before it
// records: it is not that capture's, which goes on recording and sends its own file.
TEST_F(VideoNoteCaptureTest, ALateStopReportOfAnEarlierRecordingLeavesTheNextCaptureRecording) {
    failBothLibraryUnits();
    capture->startVideoNoteCapture(5, 0);
    ASSERT_TRUE(capture->active());
    ASSERT_FALSE(capture->recording());
    Q_EMIT camera->videoCaptureStopped(notesDir() + QStringLiteral("/cap-1/VID_1.mp4"));
    EXPECT_TRUE(capture->active());
    ASSERT_TRUE(recordingStarted());
    capture->stopVideoNoteCapture(true);
    ASSERT_TRUE(pump_until([this] { return !sent.empty(); }, 20000));
    EXPECT_FALSE(sent[0].path.contains(QStringLiteral("/cap-1/")));
}

// A release before the camera control records: nothing is sent and no folder stays, whatever the
// control answers afterwards.
TEST_F(VideoNoteCaptureTest, StopBeforeRecordingSendsNothing) {
    failBothLibraryUnits();
    capture->startVideoNoteCapture(5, 0);
    ASSERT_TRUE(capture->active());
    capture->stopVideoNoteCapture(true);
    capture->stopVideoNoteCapture(true);
    EXPECT_FALSE(capture->active());
    settle(300);
    EXPECT_FALSE(capture->active());
    EXPECT_FALSE(box->isVisible());
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(capFolders().isEmpty());
}

// The stopped file's name as a URL or as a bare name is sent with its absolute path; a stop
// without sending deletes the file and keeps its folder; a file gone at the end is reported.
TEST_F(VideoNoteCaptureTest, StoppedFileNamesAndEnds) {
    failBothLibraryUnits();
    for (const char *form : {"url", "bare"}) {
        SCOPED_TRACE(form);
        qputenv("CORVID_CAMERA_NAME_FORM", form);
        sent.clear();
        capture->startVideoNoteCapture(5, 0);
        ASSERT_TRUE(recordingStarted());
        capture->stopVideoNoteCapture(true);
        ASSERT_TRUE(pump_until([this] { return !sent.empty(); }, 20000));
        EXPECT_TRUE(sent[0].path.startsWith(notesDir() + QStringLiteral("/cap-")));
        EXPECT_TRUE(QFileInfo(sent[0].path).isFile());
    }
    qunsetenv("CORVID_CAMERA_NAME_FORM");
    QDir(notesDir()).removeRecursively();
    capture->startVideoNoteCapture(5, 0);
    ASSERT_TRUE(recordingStarted());
    capture->stopVideoNoteCapture(false);
    ASSERT_TRUE(pump_until([this] { return !capture->active(); }, 20000));
    ASSERT_EQ(capFolders().size(), 1);
    EXPECT_TRUE(QDir(notesDir() + QLatin1Char('/') + capFolders().first()).entryList(QDir::Files).isEmpty());

    sent.clear();
    capture->startVideoNoteCapture(5, 0);
    ASSERT_TRUE(recordingStarted());
    ASSERT_TRUE(pump_until([this] {
        return !camera->recordingPath().isEmpty() && QFileInfo(camera->recordingPath()).path() == capture->captureDir();
    }));
    QFile::remove(camera->recordingPath());
    capture->stopVideoNoteCapture(true);
    ASSERT_TRUE(pump_until([this] { return !capture->active(); }, 20000));
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(toasts.last(), QStringLiteral("Video message: file missing"));
    EXPECT_TRUE(logs.last().startsWith(QStringLiteral("ui: video_note captured file missing: ")));
}

// The size poll stops a recording once the newest file of the capture folder reaches 12058624
// bytes; the clip is sent whole.
TEST_F(VideoNoteCaptureTest, SizePollStopsAtTheThreshold) {
    failBothLibraryUnits();
    qputenv("CORVID_CAMERA_BYTE_RATE", "40000000");
    qputenv("CORVID_CAMERA_FILE_SIZE", "12582913");
    capture->startVideoNoteCapture(5, 0);
    ASSERT_TRUE(recordingStarted());
    ASSERT_TRUE(pump_until([this] { return !sent.empty(); }, 20000));
    EXPECT_EQ(QFileInfo(sent[0].path).size(), 12582913);
    EXPECT_FALSE(capture->active());
}

// Sizes of the camera library: the largest square up to 360, else the smallest area.
TEST(VideoNoteSizes, CameraLibraryAndCameraControlChoices) {
    const struct {
        QList<QSize> offered;
        QSize library, control;
    } cases[] = {
        {{{640, 480}, {352, 352}, {288, 288}, {720, 720}}, {352, 352}, {288, 288}},
        {{{1280, 720}, {640, 480}, {720, 720}}, {640, 480}, {640, 480}},
        {{{0, 480}, {480, -1}}, {-1, -1}, {-1, -1}},
        {{{176, 144}, {144, 176}, {240, 240}}, {240, 240}, {240, 240}},
        {{}, {-1, -1}, {-1, -1}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(pick_video_note_size(c.offered), c.library);
        EXPECT_EQ(pick_video_note_capture_size(c.offered), c.control);
    }
}

// CORVID_CAMAPI_STATUS_LOG: unset, empty or beginning with 0 keeps the frame statistics quiet.
TEST(VideoNoteStatusLog, Settings) {
    const struct {
        const char *value;
        bool verbose;
    } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"00", false}, {"1", true}, {"yes", true}, {"10", true}};
    for (const auto &c : cases)
        EXPECT_EQ(video_note_status_log_verbose(c.value), c.verbose) << (c.value ? c.value : "(unset)");
}

}  // namespace
