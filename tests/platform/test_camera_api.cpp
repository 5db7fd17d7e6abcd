// The camera library stand-in, called the way the video-note capture calls
// it: sizes from the script, property lists read by key type, scripted
// failures per step, status callbacks on another thread, and a recording
// that grows and ends as a full copy of the fixture.

#include <camera/camera_api.h>

#include <gtest/gtest.h>

#include <QThread>
#include <QtEndian>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "media_test_support.h"

using namespace media_test;

namespace {

// Collects every status the library reports, in arrival order, for one test. The mutex guards the
// vector because callbacks can arrive on threads other than the test's own. The atomic flag is set
// before the lock is taken, so it can be read without one.
struct StatusLog {
    std::mutex mutex;
    std::vector<int> statuses;
    std::atomic<bool> offMainThread{false};
    // Captured when the log is constructed, so a StatusLog must be built on the test's own thread
    // for the off-thread check to mean anything.
    std::thread::id mainThread = std::this_thread::get_id();
};

// Matches the library's status callback signature. The void pointer must be the StatusLog passed
// at registration, and the uint16_t argument is ignored. Any call from a thread other than the
// log's creator sets offMainThread, which RecordsTheFixtureLikeTheCaptureAsksFor expects to be
// true.
void statusCb(camera_handle_t, camera_devstatus_t status, uint16_t, void* arg) {
    auto* log = static_cast<StatusLog*>(arg);
    if (std::this_thread::get_id() != log->mainThread) log->offMainThread = true;
    std::lock_guard<std::mutex> lock(log->mutex);
    log->statuses.push_back(int(status));
}

class CamApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApp();
        ASSERT_TRUE(dir.isValid());
        tracePath = dir.filePath("trace.jsonl");
        fixture = dir.filePath("fixture.mp4");
        // A timescale of 1000 and a duration of 2000 make a 2 s, 352x352 movie whose mdat alone is
        // 60000 bytes, so the fixture is slightly larger than that.
        fixtureBytes = makeMp4(1000, 2000, 352, 352, 60000);
        ASSERT_TRUE(writeFile(fixture, fixtureBytes));
        qputenv("CORVID_PLATFORM_TRACE", tracePath.toUtf8());
        qputenv("CORVID_CAMERA_FIXTURE", fixture.toUtf8());
        qputenv("CORVID_CAMERA_BYTE_RATE", "20000");  // the 60 kB fixture takes ~3 s to copy
        qunsetenv("CORVID_CAMAPI_FAIL");
        qunsetenv("CORVID_CAMAPI_UNITS");
        qunsetenv("CORVID_CAMAPI_RESOLUTIONS");
    }
    // The environment is process-wide, so anything left set would leak into the next test.
    // CORVID_CAMERA_FILE_SIZE is not in this list; the test that sets it clears it itself.
    void TearDown() override {
        for (const char* v : {"CORVID_PLATFORM_TRACE", "CORVID_CAMERA_FIXTURE", "CORVID_CAMERA_BYTE_RATE",
                              "CORVID_CAMAPI_FAIL", "CORVID_CAMAPI_UNITS", "CORVID_CAMAPI_RESOLUTIONS"})
            qunsetenv(v);
    }

    // Rereads the whole trace file on every call, keeps only "camapi" records, and returns the
    // last one whose "call" matches. If there is no match it returns an empty object, so callers
    // then get an empty array or a zero from value lookups.
    QJsonObject lastTrace(const char* call) {
        QJsonObject found;
        for (const QJsonObject& o : readTrace(tracePath, "camapi"))
            if (o.value("call").toString() == call) found = o;
        return found;
    }

    QTemporaryDir dir;
    QString tracePath, fixture;
    QByteArray fixtureBytes;
};

TEST_F(CamApiTest, RecordsTheFixtureLikeTheCaptureAsksFor) {
    StatusLog log;
    camera_handle_t h = CAMERA_HANDLE_INVALID;
    ASSERT_EQ(camera_open(CAMERA_UNIT_FRONT, CAMERA_MODE_ALL, &h), CAMERA_EOK);
    ASSERT_NE(h, CAMERA_HANDLE_INVALID);

    uint32_t n = 0;
    // Two-call pattern: a null buffer with capacity 0 asks only for the count, and the second call
    // fills a buffer of that size.
    ASSERT_EQ(camera_get_video_output_resolutions(h, nullptr, 0, &n), CAMERA_EOK);
    ASSERT_EQ(n, 3u);
    std::vector<camera_res_t> sizes(n);
    uint32_t got = 0;
    ASSERT_EQ(camera_get_video_output_resolutions(h, sizes.data(), n, &got), CAMERA_EOK);
    ASSERT_EQ(got, 3u);
    EXPECT_EQ(sizes[1].width, 352u);
    EXPECT_EQ(sizes[1].height, 352u);

    ASSERT_EQ(camera_set_vf_mode(h, CAMERA_VFMODE_VIDEO), CAMERA_EOK);
    // The variadic list mixes strings, ints and a double (15.0) before CAMERA_PROP_END. It is read
    // correctly only if each value is fetched with the type its key implies.
    ASSERT_EQ(camera_private_set_vf_property(
                  h, CAMERA_VF_PROP_WIN_GROUPID, "group-7", CAMERA_VF_PROP_WIN_ID, "corvidVideoNoteVf",
                  CAMERA_VF_PROP_CREATE_WINDOW, 1, CAMERA_VF_PROP_VIDEO_MODE, 1, CAMERA_VF_PROP_WIDTH, 352,
                  CAMERA_VF_PROP_HEIGHT, 352, CAMERA_VF_PROP_FRAMERATE, 15.0, CAMERA_PROP_END),
              CAMERA_EOK);
    // The list is read with each value's own type, in the caller's order.
    const QJsonArray vf = lastTrace("camera_private_set_vf_property").value("pairs").toArray();
    // Seven key/value pairs: group id, window id, create window, video mode, width, height and
    // frame rate. Index 5 is therefore the height and index 6 the frame rate.
    ASSERT_EQ(vf.size(), 7);
    EXPECT_EQ(vf.at(0).toArray().at(1).toString(), "group-7");
    EXPECT_EQ(vf.at(1).toArray().at(1).toString(), "corvidVideoNoteVf");
    EXPECT_EQ(vf.at(5).toArray().at(1).toInt(), 352);
    EXPECT_DOUBLE_EQ(vf.at(6).toArray().at(1).toDouble(), 15.0);

    ASSERT_EQ(camera_start_viewfinder(h, nullptr, statusCb, &log), CAMERA_EOK);
    ASSERT_EQ(_camera_set_video_property(h, CAMERA_VIDEO_PROP_WIDTH, 352, CAMERA_VIDEO_PROP_HEIGHT, 352,
                                         CAMERA_VIDEO_PROP_FRAMERATE, 15.0, CAMERA_VIDEO_PROP_AUDIO, 1,
                                         CAMERA_VIDEO_PROP_STABILIZATION, 1, CAMERA_PROP_END),
              CAMERA_EOK);
    // The encoder values set here are read back below through pointers in a different key order,
    // which shows that lookups go by key rather than by position.
    ASSERT_EQ(camera_private_set_videoencoder_parameter(h, CAMERA_VENC_RATE_CONTROL, 1, CAMERA_VENC_BITRATE, 600000,
                                                        CAMERA_VENC_KEYFRAME_INTERVAL, 15, CAMERA_VENC_PROFILE, 1,
                                                        CAMERA_VENC_LEVEL, 0, CAMERA_PROP_END),
              CAMERA_EOK);
    unsigned bitrate = 0, keyint = 0, rc = 0;
    ASSERT_EQ(camera_private_get_videoencoder_parameter(h, CAMERA_VENC_BITRATE, &bitrate, CAMERA_VENC_KEYFRAME_INTERVAL,
                                                        &keyint, CAMERA_VENC_RATE_CONTROL, &rc, CAMERA_PROP_END),
              CAMERA_EOK);
    EXPECT_EQ(bitrate, 600000u);
    EXPECT_EQ(keyint, 15u);
    EXPECT_EQ(rc, 1u);

    const QString target = dir.filePath("cap-1/VID_1.mp4");
    // The target folder must exist beforehand; RecordingNeedsAFixtureAndAWritableTarget shows that
    // a missing folder gives CAMERA_EIO.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("cap-1")));
    ASSERT_EQ(camera_start_video(h, target.toUtf8().constData(), nullptr, statusCb, &log), CAMERA_EOK);
    // The file appears and grows while recording, before it is complete.
    ASSERT_TRUE(pump_until([&] { return QFileInfo(target).size() > 0; }));
    // At 20000 bytes per second the copy takes about 3 s, so a nonzero size below the fixture's
    // size proves the file is written incrementally.
    EXPECT_LT(QFileInfo(target).size(), fixtureBytes.size());
    ASSERT_EQ(camera_stop_video(h), CAMERA_EOK);
    QFile out(target);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    // After camera_stop_video the file equals the fixture byte for byte: stopping finishes the
    // copy rather than cutting it short.
    EXPECT_EQ(out.readAll(), fixtureBytes);
    // A second stop on a handle that is no longer recording reports CAMERA_EALREADY instead of
    // success.
    EXPECT_EQ(camera_stop_video(h), CAMERA_EALREADY);
    camera_stop_viewfinder(h);
    ASSERT_EQ(camera_close(h), CAMERA_EOK);

    EXPECT_TRUE(log.offMainThread);
    std::lock_guard<std::mutex> lock(log.mutex);
    const std::vector<int>& s = log.statuses;
    // Gives the position of the first occurrence, or s.size() when the status never arrived; the
    // ASSERT_LT checks below therefore test presence.
    auto index = [&](int status) { return std::find(s.begin(), s.end(), status) - s.begin(); };
    ASSERT_LT(index(CAMERA_STATUS_VIEWFINDER_STARTED), long(s.size()));
    ASSERT_LT(index(CAMERA_STATUS_VIDEO_STARTED), long(s.size()));
    ASSERT_LT(index(CAMERA_STATUS_VIDEO_STOPPED), long(s.size()));
    // Compares only first occurrences: the first started status must come before the first stopped
    // status.
    EXPECT_LT(index(CAMERA_STATUS_VIDEO_STARTED), index(CAMERA_STATUS_VIDEO_STOPPED));
    EXPECT_NE(std::find(s.begin(), s.end(), int(CAMERA_STATUS_FRAME_STATS)), s.end());
}

// failEnv is a comma-separated list of steps for CORVID_CAMAPI_FAIL. A null unitsEnv means
// CORVID_CAMAPI_UNITS is unset, leaving both units present.
struct FailCase {
    const char* name;
    const char* failEnv;
    const char* unitsEnv;
    int expectFront, expectRear;  // results of opening each unit
};

TEST_F(CamApiTest, OpeningFollowsTheScriptedUnits) {
    const std::vector<FailCase> cases = {
        {"both free", "", nullptr, CAMERA_EOK, CAMERA_EOK},
        {"front busy", "open_front", nullptr, CAMERA_EBUSY, CAMERA_EOK},
        {"both busy", "open_front,open_rear", nullptr, CAMERA_EBUSY, CAMERA_EBUSY},
        {"no front camera", "", "rear", CAMERA_ENODEV, CAMERA_EOK},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.name);
        qputenv("CORVID_CAMAPI_FAIL", c.failEnv);
        if (c.unitsEnv)
            qputenv("CORVID_CAMAPI_UNITS", c.unitsEnv);
        else
            qunsetenv("CORVID_CAMAPI_UNITS");
        // Starting at 42 lets the checks below see that a failed open overwrites the handle with
        // CAMERA_HANDLE_INVALID.
        camera_handle_t front = 42, rear = 42;
        EXPECT_EQ(camera_open(CAMERA_UNIT_FRONT, CAMERA_MODE_ALL, &front), c.expectFront);
        EXPECT_EQ(camera_open(CAMERA_UNIT_REAR, CAMERA_MODE_ALL, &rear), c.expectRear);
        // A failed open leaves the handle invalid, as callers test it.
        EXPECT_EQ(front == CAMERA_HANDLE_INVALID, c.expectFront != CAMERA_EOK);
        EXPECT_EQ(rear == CAMERA_HANDLE_INVALID, c.expectRear != CAMERA_EOK);
        // Opening an already open unit again gives CAMERA_EBUSY. Both handles are then closed so
        // the next case starts with both units free.
        if (front != CAMERA_HANDLE_INVALID) {
            camera_handle_t again = 0;
            EXPECT_EQ(camera_open(CAMERA_UNIT_FRONT, CAMERA_MODE_ALL, &again), CAMERA_EBUSY);
            camera_close(front);
        }
        if (rear != CAMERA_HANDLE_INVALID) camera_close(rear);
    }
}

TEST_F(CamApiTest, EachStepFailsWhenScriptedOrMisused) {
    struct StepCase {
        const char* name;
        const char* fail;
        std::function<int(camera_handle_t)> call;
        int expected;
    };
    StatusLog log;
    // Each case pairs a script step with a call that should fail with CAMERA_EIO when scripted.
    // The cases with an empty script expect CAMERA_EINVAL from bad arguments or a wrong call
    // order: mode 99, key 77, or video before the viewfinder.
    const std::vector<StepCase> cases = {
        {"sizes", "get_video_output_resolutions",
         [](camera_handle_t h) {
             uint32_t n;
             return camera_get_video_output_resolutions(h, nullptr, 0, &n);
         },
         CAMERA_EIO},
        {"vf mode", "set_vf_mode", [](camera_handle_t h) { return camera_set_vf_mode(h, 5); }, CAMERA_EIO},
        {"vf mode out of range", "", [](camera_handle_t h) { return camera_set_vf_mode(h, 99); }, CAMERA_EINVAL},
        {"vf property", "set_vf_property",
         [](camera_handle_t h) { return camera_private_set_vf_property(h, 1, 352, -1); }, CAMERA_EIO},
        {"unknown vf key", "", [](camera_handle_t h) { return camera_private_set_vf_property(h, 77, 1, -1); },
         CAMERA_EINVAL},
        {"viewfinder", "start_viewfinder",
         [&](camera_handle_t h) { return camera_start_viewfinder(h, nullptr, statusCb, &log); }, CAMERA_EIO},
        {"video property", "set_video_property",
         [](camera_handle_t h) { return _camera_set_video_property(h, 22, 1, -1); }, CAMERA_EIO},
        {"encoder", "set_videoencoder_parameter",
         [](camera_handle_t h) { return camera_private_set_videoencoder_parameter(h, 0, 1, -1); }, CAMERA_EIO},
        {"video without viewfinder", "",
         [](camera_handle_t h) { return camera_start_video(h, "/tmp/x.mp4", nullptr, nullptr, nullptr); },
         CAMERA_EINVAL},
    };
    // Each case opens a fresh rear handle under its own script, checks the failing call, and
    // confirms the traced open reported this same handle. It then closes the handle and repeats
    // the call, expecting CAMERA_EINVAL.
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        qputenv("CORVID_CAMAPI_FAIL", c.fail);
        camera_handle_t h = CAMERA_HANDLE_INVALID;
        ASSERT_EQ(camera_open(CAMERA_UNIT_REAR, CAMERA_MODE_ALL, &h), CAMERA_EOK);
        EXPECT_EQ(c.call(h), c.expected);
        EXPECT_EQ(lastTrace("camera_open").value("handle").toInt(), h);
        camera_close(h);
        // A closed handle is refused everywhere.
        EXPECT_EQ(c.call(h), CAMERA_EINVAL);
    }
}

TEST_F(CamApiTest, RecordingNeedsAFixtureAndAWritableTarget) {
    StatusLog log;
    camera_handle_t h = CAMERA_HANDLE_INVALID;
    ASSERT_EQ(camera_open(CAMERA_UNIT_FRONT, CAMERA_MODE_ALL, &h), CAMERA_EOK);
    ASSERT_EQ(camera_start_viewfinder(h, nullptr, statusCb, &log), CAMERA_EOK);
    // A target inside a folder that does not exist fails with CAMERA_EIO. The scripted start_video
    // step then fails the same way even for a writable path.
    EXPECT_EQ(camera_start_video(h, dir.filePath("no/such/folder/v.mp4").toUtf8().constData(), nullptr, statusCb, &log),
              CAMERA_EIO);
    qputenv("CORVID_CAMAPI_FAIL", "start_video");
    EXPECT_EQ(camera_start_video(h, dir.filePath("v.mp4").toUtf8().constData(), nullptr, statusCb, &log), CAMERA_EIO);
    qunsetenv("CORVID_CAMAPI_FAIL");
    // Closing with the viewfinder running stops it and joins its threads.
    EXPECT_EQ(camera_close(h), CAMERA_EOK);
}

// Without a fixture the library writes a movie of its own: ftyp, then the movie box with one
// track of the size set and the recorded time, then the media data up to the end of the file;
// CORVID_CAMERA_FILE_SIZE makes the finished file exactly that long.
TEST_F(CamApiTest, WithoutAFixtureItWritesItsOwnMovie) {
    // Without a fixture the library generates the movie. At 100000 bytes per second, 600 ms of
    // recording yields roughly 60000 bytes.
    qunsetenv("CORVID_CAMERA_FIXTURE");
    qputenv("CORVID_CAMERA_BYTE_RATE", "100000");
    // Runs two rounds: 0 leaves the file at its natural size, and 250000 pads it to exactly that
    // length.
    for (const qint64 padTo : {qint64(0), qint64(250000)}) {
        SCOPED_TRACE(padTo);
        if (padTo)
            qputenv("CORVID_CAMERA_FILE_SIZE", QByteArray::number(padTo));
        else
            qunsetenv("CORVID_CAMERA_FILE_SIZE");
        StatusLog log;
        camera_handle_t h = CAMERA_HANDLE_INVALID;
        ASSERT_EQ(camera_open(CAMERA_UNIT_FRONT, CAMERA_MODE_ALL, &h), CAMERA_EOK);
        ASSERT_EQ(camera_start_viewfinder(h, nullptr, statusCb, &log), CAMERA_EOK);
        ASSERT_EQ(
            _camera_set_video_property(h, CAMERA_VIDEO_PROP_WIDTH, 352, CAMERA_VIDEO_PROP_HEIGHT, 288, CAMERA_PROP_END),
            CAMERA_EOK);
        const QString path = dir.filePath(QStringLiteral("own_%1.mp4").arg(padTo));
        ASSERT_EQ(camera_start_video(h, path.toUtf8().constData(), nullptr, statusCb, &log), CAMERA_EOK);
        QThread::msleep(600);
        ASSERT_EQ(camera_stop_video(h), CAMERA_EOK);
        EXPECT_EQ(camera_close(h), CAMERA_EOK);

        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray data = f.readAll();
        // Reads a big-endian 32-bit value at a byte offset of the file. It shadows
        // media_test::be32, which builds bytes instead.
        auto be32 = [&](int at) { return quint32(qFromBigEndian<quint32>(data.constData() + at)); };
        ASSERT_EQ(data.mid(4, 4), QByteArray("ftyp"));
        // MP4 boxes lie end to end, each starting with its 32-bit size. The ftyp size at offset 0
        // is therefore where moov starts, and moov's size leads to mdat.
        const int moov = int(be32(0));
        ASSERT_EQ(data.mid(moov + 4, 4), QByteArray("moov"));
        const int mdat = moov + int(be32(moov));
        ASSERT_EQ(data.mid(mdat + 4, 4), QByteArray("mdat"));
        EXPECT_EQ(qint64(be32(mdat)), data.size() - mdat);
        const int mvhd = data.indexOf("mvhd");
        // The offsets count from the "mvhd" type field: 4 bytes of type, then version and flags,
        // creation time and modification time put the version-0 timescale at +16 and the duration
        // at +20. A timescale of 1000 means the duration is in milliseconds, so 600 ms of sleep
        // should give at least about 550.
        EXPECT_EQ(be32(mvhd + 16), 1000u);
        EXPECT_GE(be32(mvhd + 20), 550u);
        EXPECT_LT(be32(mvhd + 20), 5000u);
        const int tkhd = data.indexOf("tkhd");
        // The tkhd payload starts at tkhd+4. Its version-0 duration sits at payload offset 20, and
        // after 16 reserved bytes and the 36-byte matrix, the width and height sit at 76 and 80 in
        // 16.16 fixed point.
        EXPECT_EQ(be32(tkhd + 4 + 20), be32(mvhd + 20));
        EXPECT_EQ(be32(tkhd + 4 + 76), 352u << 16);
        EXPECT_EQ(be32(tkhd + 4 + 80), 288u << 16);
        if (padTo)
            EXPECT_EQ(data.size(), padTo);
        else
            EXPECT_GT(data.size(), 40000);  // about 0.6 s at 100000 bytes per second
    }
    qunsetenv("CORVID_CAMERA_FILE_SIZE");
}

}  // namespace
