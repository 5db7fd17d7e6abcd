// The recorder as the interface drives it: a QThread started, waited for,
// stopped and deleted from the controller's thread.
#include "media/voice_record_thread.h"
#include "ogg_reader.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <dlfcn.h>
#include <memory>

namespace {

class RecordThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears the fake driver's settings left by earlier tests, so each test sets only what it
        // needs.
        for (const char* name : {"FAKE_OPENAL_WAV", "FAKE_OPENAL_MAX_FRAMES", "FAKE_OPENAL_ACCEPT",
                                 "FAKE_OPENAL_OPEN_DELAY_MS", "FAKE_OPENAL_START_ERROR", "FAKE_OPENAL_LOG"})
            unsetenv(name);
        setenv("FAKE_OPENAL_SPEED", "0", 1);
        // The thread is handed the fake OpenAL library and the real Opus library.
        ASSERT_TRUE(load_openal_dyn_api({FAKE_OPENAL}, openal));
        ASSERT_TRUE(load_opus_dyn_api(opus_library_files(), opus));
        // The fake driver's own export; it returns nonzero once every frame it was told to deliver
        // has been read.
        exhausted = reinterpret_cast<int (*)()>(dlsym(openal.handle, "fake_openal_exhausted"));
        ASSERT_NE(exhausted, nullptr);
        folder = QString::fromStdString(dir.file("voice-out"));
    }
    void waitUntilDelivered() {
        // Polls for at most 10 s, so the stop below comes only after all frames have been
        // captured.
        wait_until([this] { return exhausted() != 0; }, 10000);
    }
    TempDir dir;
    QString folder;
    OpusDynApi opus;
    OpenAlDynApi openal;
    int (*exhausted)() = nullptr;
};

}  // namespace

TEST_F(RecordThreadTest, StartWaitStopAndReadTheResults) {
    // The sample count and the last page's granule position must both equal these 72000 frames.
    setenv("FAKE_OPENAL_MAX_FRAMES", "72000", 1);
    VoiceRecordThread thread(&opus, &openal, folder);
    thread.start();
    // Starts as "stale" to show that a successful waitForReady clears it.
    QString err = "stale";
    ASSERT_TRUE(thread.waitForReady(2000, err)) << err.toStdString();
    EXPECT_TRUE(err.isEmpty());
    thread.start();  // already running: nothing happens
    waitUntilDelivered();
    thread.requestStop();
    ASSERT_TRUE(thread.wait(10000));
    EXPECT_EQ(thread.recordingError(), QString());
    EXPECT_EQ(thread.sampleCount(), 72000);
    EXPECT_TRUE(QFileInfo(thread.filePath()).isFile());
    const ReadStream read = readWithLibogg(readFileBytes(thread.filePath().toStdString()));
    EXPECT_TRUE(read.framingOk);
    // Header type 4 is the Ogg end-of-stream flag, so the file was closed properly.
    EXPECT_EQ(read.pages.back().granule, 72000);
    EXPECT_EQ(read.pages.back().headerType, 4);
}

TEST_F(RecordThreadTest, FailedStartGivesTheErrorAndTheThreadEndsAlone) {
    // The fake driver accepts no device, so opening the capture device fails.
    setenv("FAKE_OPENAL_ACCEPT", "none", 1);
    VoiceRecordThread thread(&opus, &openal, folder);
    thread.start();
    QString err;
    EXPECT_FALSE(thread.waitForReady(2000, err));
    EXPECT_EQ(err, "voice_rec: OpenAL capture device not present");
    // The thread ends without requestStop, and no file is left.
    EXPECT_TRUE(thread.wait(10000));
    EXPECT_TRUE(thread.filePath().isEmpty());
}

TEST_F(RecordThreadTest, DeletingARunningThreadStopsItAndFinishesTheFile) {
    setenv("FAKE_OPENAL_MAX_FRAMES", "9600", 1);
    auto thread = std::make_unique<VoiceRecordThread>(&opus, &openal, folder);
    thread->start();
    QString err;
    ASSERT_TRUE(thread->waitForReady(2000, err)) << err.toStdString();
    waitUntilDelivered();
    thread.reset();  // no requestStop, no wait: the destructor does both
    // The destructor leaves exactly one finished .ogg file in the output folder.
    const QStringList files = QDir(folder).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].endsWith(".ogg"));
    EXPECT_TRUE(readWithLibogg(readFileBytes(QDir(folder).filePath(files[0]).toStdString())).framingOk);
}

TEST_F(RecordThreadTest, DeletingAThreadThatNeverStartedDoesNotHang) {
    auto thread = std::make_unique<VoiceRecordThread>(&opus, &openal, folder);
    thread->requestStop();
    thread.reset();
    // A thread that never ran never creates its output folder.
    EXPECT_FALSE(QDir(folder).exists());
}
