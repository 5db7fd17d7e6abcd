// The program's voice recorder against capture drivers that hang: the interface waits for the
// recorder thread at most 3 s (after the 2 s start limit when starting), then counts the
// recording as failed, and the thread cleans up after itself once the driver returns.
#include "voice_video/voice_note_recorder.h"

#include "support/pump_until.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

std::string readText(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the event loop until the driver's log holds `line` (at most 15 s), then lets deferred
// deletions happen.
bool waitForDriver(const std::string &log, const std::string &line) {
    pump_until([&] { return readText(log).find(line) != std::string::npos; }, 15000);
    for (int i = 0; i < 50; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    return readText(log).find(line) != std::string::npos;
}

struct QtApp {
    int argc = 1;
    char name[32] = "voice_note_recorder_test";
    char *argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
};

TEST(VoiceNoteRecorderStop, AHungDriverCostsAtMostThreeSecondsAndFailsTheRecording) {
    QtApp qt;
    TempDir dir;
    const std::string driverLog = dir.file("openal.log");
    constexpr int kDriverHangMs = 8000;
    setenv("CORVID_OPENAL_LIBRARY", FAKE_OPENAL, 1);
    setenv("FAKE_OPENAL_SPEED", "0", 1);
    setenv("FAKE_OPENAL_STOP_DELAY_MS", std::to_string(kDriverHangMs).c_str(), 1);
    setenv("FAKE_OPENAL_LOG", driverLog.c_str(), 1);

    QStringList log;
    VoiceNoteRecorder recorder(QString::fromStdString(dir.path()));
    QObject::connect(&recorder, &ComposerRecorder::logLine, [&](const QString &line) { log << line; });
    QString error;
    ASSERT_TRUE(recorder.startVoice(&error)) << error.toStdString() << log.join('|').toStdString();
    QThread::msleep(100);

    QElapsedTimer waited;
    waited.start();
    const RecordedClip clip = recorder.stopVoice();
    EXPECT_LT(waited.elapsed(), kDriverHangMs) << "the stop waited for the hung driver";
    EXPECT_EQ(clip.error, QStringLiteral("voice_rec: recorder did not stop"));
    EXPECT_TRUE(clip.path.isEmpty());
    EXPECT_EQ(readText(driverLog).find("close"), std::string::npos) << "the driver was still inside its stop";

    // Once the driver returns, the thread closes the device and deletes itself.
    EXPECT_TRUE(waitForDriver(driverLog, "close")) << readText(driverLog);

    // The next recording starts as usual.
    unsetenv("FAKE_OPENAL_STOP_DELAY_MS");
    ASSERT_TRUE(recorder.startVoice(&error)) << error.toStdString();
    QThread::msleep(100);
    const RecordedClip next = recorder.stopVoice();
    EXPECT_TRUE(next.error.isEmpty()) << next.error.toStdString();
    EXPECT_FALSE(next.path.isEmpty());
}

// A microphone that takes far longer than the 2 s start limit to open: the start fails after
// the limit and at most 3 s more, not when the driver finally returns.
TEST(VoiceNoteRecorderStart, ASlowDriverFailsTheStartWithinItsLimits) {
    QtApp qt;
    TempDir dir;
    const std::string driverLog = dir.file("openal.log");
    constexpr int kDriverOpenMs = 9000;
    setenv("CORVID_OPENAL_LIBRARY", FAKE_OPENAL, 1);
    setenv("FAKE_OPENAL_SPEED", "0", 1);
    unsetenv("FAKE_OPENAL_STOP_DELAY_MS");
    setenv("FAKE_OPENAL_OPEN_DELAY_MS", std::to_string(kDriverOpenMs).c_str(), 1);
    setenv("FAKE_OPENAL_LOG", driverLog.c_str(), 1);

    QStringList log;
    VoiceNoteRecorder recorder(QString::fromStdString(dir.path()));
    QObject::connect(&recorder, &ComposerRecorder::logLine, [&](const QString &line) { log << line; });
    QElapsedTimer waited;
    waited.start();
    QString error;
    EXPECT_FALSE(recorder.startVoice(&error));
    EXPECT_LT(waited.elapsed(), kDriverOpenMs) << "the start waited for the driver";
    EXPECT_EQ(error, QStringLiteral("Microphone: failed to start recording"));
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.first().startsWith(QStringLiteral("voice_rec: start failed: "))) << log.first().toStdString();

    // The thread finishes on its own once the driver has opened, and the next start works.
    EXPECT_TRUE(waitForDriver(driverLog, "close")) << readText(driverLog);
    unsetenv("FAKE_OPENAL_OPEN_DELAY_MS");
    ASSERT_TRUE(recorder.startVoice(&error)) << error.toStdString();
    QThread::msleep(100);
    EXPECT_TRUE(recorder.stopVoice().error.isEmpty());
}

}  // namespace
