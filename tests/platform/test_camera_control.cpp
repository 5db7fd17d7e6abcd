// The toolkit camera control: the capture path step by step with each answer
// on the event loop, the file named as the script asks, and every failing
// step answered by its own failure signal.

#include <bb/cascades/Container>
#include <bb/cascades/multimedia/Camera.h>

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QtEndian>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include "media_test_support.h"

using namespace bb::cascades::multimedia;
using namespace media_test;

namespace {

// The fixture is a 240x240, 1.5 s movie with a 30000-byte mdat. CORVID_DEVICE_ROOT keeps any
// device paths inside the temporary folder.
class CameraControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApp();
        ASSERT_TRUE(dir.isValid());
        fixture = dir.filePath("fixture.mp4");
        fixtureBytes = makeMp4(1000, 1500, 240, 240, 30000);
        ASSERT_TRUE(writeFile(fixture, fixtureBytes));
        qputenv("CORVID_PLATFORM_TRACE", dir.filePath("trace.jsonl").toUtf8());
        qputenv("CORVID_CAMERA_FIXTURE", fixture.toUtf8());
        qputenv("CORVID_CAMERA_BYTE_RATE", "10000");  // the 30 kB fixture takes ~3 s to copy
        qputenv("CORVID_DEVICE_ROOT", dir.filePath("device").toUtf8());
    }
    // This list covers the failure, unit, resolution and name-form scripts but not
    // CORVID_CAMERA_FILE_SIZE, which OwnMovieTestCardAndASilentStop clears itself.
    void TearDown() override {
        for (const char* v :
             {"CORVID_PLATFORM_TRACE", "CORVID_CAMERA_FIXTURE", "CORVID_CAMERA_BYTE_RATE", "CORVID_DEVICE_ROOT",
              "CORVID_CAMERA_FAIL", "CORVID_CAMERA_UNITS", "CORVID_CAMERA_RESOLUTIONS", "CORVID_CAMERA_NAME_FORM"})
            qunsetenv(v);
    }

    QTemporaryDir dir;
    QString fixture;
    QByteArray fixtureBytes;
};

// Maps the recording path to the string that videoCaptureStopped is expected to carry for a given
// CORVID_CAMERA_NAME_FORM.
struct NameCase {
    const char* form;
    std::function<QString(const QString& path)> expected;
};

TEST_F(CameraControlTest, CapturePathRecordsTheFixtureIntoTheRollFolder) {
    const std::vector<NameCase> cases = {
        {"", [](const QString& p) { return p; }},
        {"url", [](const QString& p) { return QUrl::fromLocalFile(p).toString(); }},
        {"bare", [](const QString& p) { return QFileInfo(p).fileName(); }},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.form);
        qputenv("CORVID_CAMERA_NAME_FORM", c.form);
        // The container is the camera's parent, so each iteration's camera is destroyed with it at
        // the end of the loop body.
        bb::cascades::Container box;
        auto* camera = new Camera(&box);
        QSignalSpy opened(camera, &Camera::cameraOpened);
        QSignalSpy vfStarted(camera, &Camera::viewfinderStarted);
        QSignalSpy capStarted(camera, &Camera::videoCaptureStarted);
        QSignalSpy capStopped(camera, &Camera::videoCaptureStopped);

        ASSERT_TRUE(Camera::isCameraAccessible(CameraUnit::Front));
        camera->open(CameraUnit::Front);
        // The count is still zero right after open() returns, which shows cameraOpened is
        // delivered only once the event loop runs.
        EXPECT_EQ(opened.count(), 0);  // answers come on the event loop
        ASSERT_TRUE(pump_until([&] { return opened.count() == 1; }));

        const QVariantList sizes = camera->supportedCaptureResolutions(CameraMode::Video);
        ASSERT_EQ(sizes.size(), 3);
        CameraSettings settings;
        ASSERT_TRUE(camera->getSettings(&settings));
        // A roll folder per name form keeps each round's recording separate from the others.
        const QString roll = dir.filePath(QStringLiteral("cap-%1").arg(c.form));
        settings.setCameraMode(CameraMode::Video);
        settings.setCameraRollPath(roll);
        settings.setCaptureResolution(QSize(288, 288));
        ASSERT_TRUE(camera->applySettings(&settings));
        CameraSettings readBack;
        camera->getSettings(&readBack);
        EXPECT_EQ(readBack.captureResolution(), QSize(288, 288));
        EXPECT_EQ(readBack.cameraUnit(), CameraUnit::Front);
        EXPECT_EQ(readBack.cameraRollPath(), roll);

        camera->startViewfinder();
        ASSERT_TRUE(pump_until([&] { return vfStarted.count() == 1; }));
        camera->startVideoCapture();
        ASSERT_TRUE(pump_until([&] { return capStarted.count() == 1; }));
        // recordingPath() is read after videoCaptureStarted has arrived, and the file must lie
        // directly in the roll folder with a "VID_" prefix.
        const QString path = camera->recordingPath();
        EXPECT_EQ(QFileInfo(path).absolutePath(), roll);
        EXPECT_TRUE(QFileInfo(path).fileName().startsWith("VID_"));
        // Grows while recording, like a real capture that a size poll watches.
        ASSERT_TRUE(pump_until([&] { return QFileInfo(path).size() > 0; }));
        // The 30000-byte fixture copies at 10000 bytes per second, so a nonzero size below the
        // full size shows the file growing.
        EXPECT_LT(QFileInfo(path).size(), fixtureBytes.size());

        camera->stopVideoCapture();
        ASSERT_TRUE(pump_until([&] { return capStopped.count() == 1; }));
        // The first argument of the first stop signal must have the form chosen by
        // CORVID_CAMERA_NAME_FORM, for example only "VID_…mp4" for "bare".
        EXPECT_EQ(capStopped.at(0).at(0).toString(), c.expected(path));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::ReadOnly));
        EXPECT_EQ(out.readAll(), fixtureBytes);
        camera->stopViewfinder();
        camera->close();
    }
}

// removeFixture points CORVID_CAMERA_FIXTURE at a file that does not exist; the end of each loop
// iteration restores the real one.
struct FailCase {
    const char* name;
    const char* failEnv;
    const char* unitsEnv;
    bool removeFixture;
    const char* failedSignal;  // which failure arrives
};

TEST_F(CameraControlTest, FailingStepsAnswerWithTheirOwnSignal) {
    const std::vector<FailCase> cases = {
        {"open fails", "open", nullptr, false, "open"},
        {"no front camera", "", "rear", false, "open"},
        {"viewfinder fails", "viewfinder", nullptr, false, "viewfinder"},
        {"capture fails", "capture", nullptr, false, "capture"},
        {"no fixture", "", nullptr, true, "capture"},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.name);
        qputenv("CORVID_CAMERA_FAIL", c.failEnv);
        if (c.unitsEnv)
            qputenv("CORVID_CAMERA_UNITS", c.unitsEnv);
        else
            qunsetenv("CORVID_CAMERA_UNITS");
        if (c.removeFixture) qputenv("CORVID_CAMERA_FIXTURE", dir.filePath("missing.mp4").toUtf8());
        Camera camera;
        QStringList events;
        // The handlers chain open, then viewfinder, then capture, as the app does. The failing
        // step stops the chain by sending its own failure signal instead of the next success.
        QObject::connect(&camera, &Camera::cameraOpened, [&] {
            events << "opened";
            camera.startViewfinder();
        });
        QObject::connect(&camera, &Camera::viewfinderStarted, [&] {
            events << "viewfinder";
            camera.startVideoCapture();
        });
        QObject::connect(&camera, &Camera::videoCaptureStarted, [&] { events << "recording"; });
        QObject::connect(&camera, &Camera::cameraOpenFailed, [&](CameraError::Type e) {
            EXPECT_NE(e, CameraError::None);
            events << "failed:open";
        });
        QObject::connect(&camera, &Camera::viewfinderStartFailed, [&](CameraError::Type e) {
            EXPECT_NE(e, CameraError::None);
            events << "failed:viewfinder";
        });
        QObject::connect(&camera, &Camera::videoCaptureFailed, [&](CameraError::Type e) {
            EXPECT_NE(e, CameraError::None);
            events << "failed:capture";
        });
        camera.open(CameraUnit::Front);
        // Waits for the first failure, then drains the queue so that any late event would show up
        // as the last entry and fail the check below.
        ASSERT_TRUE(pump_until([&] { return !events.isEmpty() && events.last().startsWith("failed"); }));
        drainEvents();
        EXPECT_EQ(events.last(), QStringLiteral("failed:") + c.failedSignal);
        EXPECT_FALSE(events.contains("recording"));
        EXPECT_FALSE(camera.isRecording());
        qputenv("CORVID_CAMERA_FIXTURE", fixture.toUtf8());
    }
}

// applySettings is refused before open, for a size not offered, for a roll path under a plain
// file, and under the "settings" script. It succeeds once the script is cleared.
TEST_F(CameraControlTest, SettingsAreRefusedWhenTheyCannotHold) {
    Camera camera;
    CameraSettings settings;
    settings.setCaptureResolution(QSize(352, 352));
    EXPECT_FALSE(camera.applySettings(&settings));  // not open yet
    camera.open(CameraUnit::Rear);
    // isOpen() is already true right after open() returns, before any event is processed, which
    // lets settings be applied straight away.
    ASSERT_TRUE(camera.isOpen());
    settings.setCaptureResolution(QSize(1000, 1000));  // not offered
    EXPECT_FALSE(camera.applySettings(&settings));
    settings.setCaptureResolution(QSize(352, 352));
    ASSERT_TRUE(writeFile(dir.filePath("plainfile"), "x"));
    settings.setCameraRollPath(dir.filePath("plainfile/sub"));  // cannot be made
    EXPECT_FALSE(camera.applySettings(&settings));
    CameraSettings current;
    camera.getSettings(&current);
    // Even though 352x352 was a valid size, a refused apply leaves the current resolution
    // untouched rather than applying part of the settings.
    EXPECT_NE(current.captureResolution(), QSize(352, 352));
    qputenv("CORVID_CAMERA_FAIL", "settings");
    settings.setCameraRollPath(dir.filePath("roll"));
    EXPECT_FALSE(camera.applySettings(&settings));
    qunsetenv("CORVID_CAMERA_FAIL");
    EXPECT_TRUE(camera.applySettings(&settings));
}

// Without a fixture the control writes its own movie of the capture resolution applied, padded
// to CORVID_CAMERA_FILE_SIZE; the viewfinder draws a test card; with "stop" failing,
// stopVideoCapture() leaves the recording running and reports nothing until the camera closes.
TEST_F(CameraControlTest, OwnMovieTestCardAndASilentStop) {
    qunsetenv("CORVID_CAMERA_FIXTURE");
    qputenv("CORVID_CAMERA_FILE_SIZE", "65536");
    qputenv("CORVID_CAMERA_FAIL", "stop");
    bb::cascades::Container box;
    auto* camera = new Camera(&box);
    // The camera is given a size so that the idle and viewfinder renders are compared on real
    // pixels.
    camera->resize(200, 200);
    QSignalSpy stopped(camera, &Camera::videoCaptureStopped);
    camera->open(CameraUnit::Rear);
    drainEvents();
    CameraSettings settings;
    settings.setCameraMode(CameraMode::Video);
    settings.setCameraRollPath(dir.filePath("roll"));
    settings.setCaptureResolution(QSize(352, 352));
    ASSERT_TRUE(camera->applySettings(&settings));
    QImage idle(camera->size(), QImage::Format_RGB32);
    idle.fill(Qt::black);
    camera->render(&idle);
    camera->startViewfinder();
    drainEvents();
    QImage card(camera->size(), QImage::Format_RGB32);
    card.fill(Qt::black);
    camera->render(&card);
    // Before the viewfinder starts the control draws nothing over the black fill; afterwards it
    // draws the test card, whose pixel at (5, 5) belongs to the first bar.
    EXPECT_NE(idle, card);
    EXPECT_EQ(card.pixel(5, 5), qRgb(0xC0, 0xC0, 0xC0));  // the first colour bar

    camera->startVideoCapture();
    ASSERT_TRUE(pump_until([&] { return camera->isRecording(); }));
    const QString path = camera->recordingPath();
    // With "stop" scripted to fail, the call changes nothing: recording goes on and no stop signal
    // is sent.
    camera->stopVideoCapture();
    drainEvents();
    EXPECT_TRUE(camera->isRecording());
    EXPECT_EQ(stopped.count(), 0);
    // Closing ends the recording even though the stop failed. The finished file is then padded to
    // 65536 bytes and carries the 352-pixel width applied earlier.
    camera->close();
    drainEvents();
    EXPECT_FALSE(camera->isRecording());
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const QByteArray data = out.readAll();
    EXPECT_EQ(data.size(), 65536);
    EXPECT_EQ(data.mid(4, 4), QByteArray("ftyp"));
    const int tkhd = data.indexOf("tkhd");
    ASSERT_GT(tkhd, 0);
    // The tkhd width lies 76 bytes into the payload, in 16.16 fixed point, so 352 appears as 352
    // << 16.
    EXPECT_EQ(qFromBigEndian<quint32>(data.constData() + tkhd + 4 + 76), 352u << 16);
    qunsetenv("CORVID_CAMERA_FILE_SIZE");
}

}  // namespace
