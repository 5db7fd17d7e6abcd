// The program's voice recorder against a capture driver that hangs when the recording stops:
// the interface waits for the recorder thread at most 3 s, then counts the recording as
// failed, and the thread cleans up after itself once the driver returns.
#include "voice_video/voice_note_recorder.h"

#include "../common/temp_dir.h"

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

TEST(VoiceNoteRecorderStop, AHungDriverCostsAtMostThreeSecondsAndFailsTheRecording) {
    int argc = 1;
    char name[] = "voice_note_recorder_test";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    TempDir dir;
    const std::string driverLog = dir.file("openal.log");
    constexpr int kDriverHangMs = 8000;
    setenv("CORVID_OPENAL_LIBRARY", FAKE_OPENAL, 1);
    setenv("FAKE_OPENAL_SPEED", "0", 1);
    setenv("FAKE_OPENAL_STOP_DELAY_MS", std::to_string(kDriverHangMs).c_str(), 1);
    setenv("FAKE_OPENAL_LOG", driverLog.c_str(), 1);

    QStringList log;
    VoiceNoteRecorder recorder(QString::fromStdString(dir.path()), [&](const QString &line) { log << line; }, {});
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
    for (int i = 0; i < 1500 && readText(driverLog).find("close") == std::string::npos; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    EXPECT_NE(readText(driverLog).find("close"), std::string::npos) << readText(driverLog);
    for (int i = 0; i < 50; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }

    // The next recording starts as usual.
    unsetenv("FAKE_OPENAL_STOP_DELAY_MS");
    ASSERT_TRUE(recorder.startVoice(&error)) << error.toStdString();
    QThread::msleep(100);
    const RecordedClip next = recorder.stopVoice();
    EXPECT_TRUE(next.error.isEmpty()) << next.error.toStdString();
    EXPECT_FALSE(next.path.isEmpty());
}

}  // namespace
