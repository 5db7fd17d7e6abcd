// The recorder runs on its own thread against the stand-in capture library
// (a WAV file or a tone in place of the microphone, delivered as fast as it is
// read) and the system's libopus; its files are checked with opus-tools and
// libogg.
#include "media/voice_recorder.h"
#include "audio_fixture.h"
#include "ogg_reader.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <dlfcn.h>
#include <filesystem>
#include <sys/resource.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Every setting the capture library reads from the environment. SetUp clears all of them first,
// because setenv changes the whole process. A value left by an earlier test, or by the shell,
// would otherwise change how the next test's device behaves.
const char* const kFakeSettings[] = {"FAKE_OPENAL_WAV",    "FAKE_OPENAL_SPEED",         "FAKE_OPENAL_MAX_FRAMES",
                                     "FAKE_OPENAL_ACCEPT", "FAKE_OPENAL_OPEN_DELAY_MS", "FAKE_OPENAL_START_ERROR",
                                     "FAKE_OPENAL_LOG"};

// Returns the folder's file names sorted, so comparisons with expected lists don't depend on
// directory order. The error_code overload turns a missing folder into an empty list instead of an
// exception. The set-up failure cases rely on this when the output folder was never created.
std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Returns the whole file as one string. A file that cannot be opened reads as empty, which is what
// the log checks expect when the capture library was never called.
std::string readText(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A snapshot of the recorder's state, filled only after its thread has been joined, so no accessor
// races with run().
struct Result {
    bool ready = false;
    std::string startError;
    std::string filePath;
    int64_t samples = 0;
    std::string recordingError;
    int rate = 0;
    int channels = 0;
};

class RecorderTest : public ::testing::Test {
protected:
    // Order matters here. All settings are cleared before the log path and delivery speed are set,
    // and the libraries load only after that. exhausted is looked up in the loaded capture
    // library's handle, and recordAll polls it.
    void SetUp() override {
        for (const char* name : kFakeSettings) unsetenv(name);
        ASSERT_FALSE(dir.path().empty());
        outFolder = dir.file("cache/voice-out");
        setenv("FAKE_OPENAL_LOG", dir.file("openal.log").c_str(), 1);
        // Speed 0 makes the library hand over frames as fast as they are read. The real-time tests
        // override it with 1.
        setenv("FAKE_OPENAL_SPEED", "0", 1);
        ASSERT_TRUE(load_openal_dyn_api({FAKE_OPENAL}, openal));
        ASSERT_TRUE(load_opus_dyn_api(opus_library_files(), opus));
        exhausted = reinterpret_cast<int (*)()>(dlsym(openal.handle, "fake_openal_exhausted"));
        ASSERT_NE(exhausted, nullptr);
    }

    // Records until the stand-in has delivered all its input, then stops.
    Result recordAll(OpusDynApi* o, OpenAlDynApi* a) {
        return record(o, a, [this](VoiceRecorder& r) {
            // A guard against a hang, not a time limit on the recorder.
            wait_until([this] { return exhausted() != 0; }, 10000);
            // Stopping only once all input has been delivered is what makes the sample counts
            // exact. An earlier stop would cut frames, and the expected packet counts would no
            // longer match.
            r.requestStop();
        });
    }

    template <typename WhileRunning>
    Result record(OpusDynApi* o, OpenAlDynApi* a, WhileRunning whileRunning) {
        Result res;
        VoiceRecorder recorder(o, a, outFolder);
        std::thread thread([&] { recorder.run(); });
        res.ready = recorder.waitForReady(2000, res.startError);
        if (res.ready) whileRunning(recorder);
        // Joined before any accessor is read, so every value copied below is final.
        thread.join();
        res.filePath = recorder.filePath();
        res.samples = recorder.sampleCount();
        res.recordingError = recorder.recordingError();
        res.rate = recorder.captureRate();
        res.channels = recorder.captureChannels();
        return res;
    }

    Result recordAll() { return recordAll(&opus, &openal); }

    // Writes the WAV into the temporary folder. A failed write is reported with EXPECT, but the
    // path is still returned so the caller's own checks still run.
    std::string wavFile(const Wav& wav, const std::string& name = "input.wav") {
        const std::string path = dir.file(name);
        EXPECT_TRUE(writeWav(path, wav));
        return path;
    }

    Wav decode(const std::string& ogg) {
        const std::string out = dir.file("decoded.wav");
        // --rate 48000 fixes the output rate. A file whose header records 16 kHz still decodes to
        // 48 kHz PCM, so rms and the envelope comparison treat every file alike.
        const ToolRun run = runTool("opusdec --quiet --rate 48000 " + quoted(ogg) + " " + quoted(out));
        EXPECT_EQ(run.status, 0) << run.output;
        Wav wav;
        EXPECT_TRUE(readWav(out, wav));
        return wav;
    }

    TempDir dir;
    std::string outFolder;
    OpusDynApi opus;
    OpenAlDynApi openal;
    int (*exhausted)() = nullptr;
};

// "Playback length: 0m:02.993s" in opusinfo's report.
double playbackSeconds(const std::string& opusinfoOutput) {
    // Finds the label and reads minutes and seconds after it; for "0m:02.993s" that is 0 * 60 +
    // 2.993 = 2.993. A missing label or a different format returns -1, which fails any EXPECT_NEAR
    // against a real length.
    const std::string key = "Playback length:";
    const size_t at = opusinfoOutput.find(key);
    int minutes = 0;
    double seconds = 0;
    if (at == std::string::npos ||
        std::sscanf(opusinfoOutput.c_str() + at + key.size(), " %dm:%lfs", &minutes, &seconds) != 2)
        return -1;
    return minutes * 60 + seconds;
}

// "voice_<13-digit milliseconds>.ogg"
bool isVoiceFileName(const std::string& name) {
    // The length 6 + 13 + 4 = 23 pins the digit count. "voice_0000000000123.ogg" passes, while a
    // name with 12 digits fails here before its digits are looked at.
    if (name.size() != 6 + 13 + 4 || name.compare(0, 6, "voice_") != 0 || name.compare(19, 4, ".ogg") != 0)
        return false;
    return std::all_of(name.begin() + 6, name.begin() + 19, [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

TEST_F(RecorderTest, ThreeSecondsOfSpeechMakeAValidFileThatDecodesToTheInput) {
    // Each external tool is checked up front, so a machine without one skips the test instead of
    // failing partway through.
    for (const char* tool : {"espeak-ng", "sox", "opusinfo", "opusdec", "ogginfo"})
        if (!toolInstalled(tool)) GTEST_SKIP() << tool << " is not installed (scripts/setup.sh installs it)";
    const std::string raw = dir.file("speech-raw.wav");
    const std::string speech = dir.file("speech.wav");
    ToolRun run = runTool("espeak-ng -w " + quoted(raw) +
                          " 'The quick brown fox jumps over the lazy dog. Voice messages are recorded on a "
                          "thread of their own, so the interface never waits for audio.'");
    ASSERT_EQ(run.status, 0) << run.output;
    // sox turns espeak's output into 48 kHz mono 16-bit. The expected logs show this is the first
    // format the recorder asks the device for, so the frames arrive unconverted.
    run = runTool("sox " + quoted(raw) + " -r 48000 -c 1 -b 16 " + quoted(speech));
    ASSERT_EQ(run.status, 0) << run.output;
    setenv("FAKE_OPENAL_WAV", speech.c_str(), 1);
    setenv("FAKE_OPENAL_MAX_FRAMES", "144000", 1);  // 3 s at 48 kHz

    const Result res = recordAll();
    ASSERT_TRUE(res.ready) << res.startError;
    EXPECT_EQ(res.recordingError, "");
    EXPECT_EQ(res.rate, 48000);
    // 144000 frames are exactly 150 packets of 960, so no padding is added.
    EXPECT_EQ(res.samples, 150 * 960);
    ASSERT_TRUE(fs::is_regular_file(res.filePath));
    EXPECT_TRUE(isVoiceFileName(fs::path(res.filePath).filename().string())) << res.filePath;
    // The output folder holds only the finished file: no temporary or extra file is left beside
    // it.
    EXPECT_EQ(filesIn(outFolder), std::vector<std::string>{fs::path(res.filePath).filename().string()});
    // Only owner read and write may be set, with nothing for group or others.
    EXPECT_EQ(fs::status(res.filePath).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    run = runTool("opusinfo " + quoted(res.filePath));
    EXPECT_EQ(run.status, 0) << run.output;
    // A zero exit status is not taken as enough; any WARNING in the report fails the check as
    // well.
    EXPECT_EQ(run.output.find("WARNING"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Channels: 1"), std::string::npos) << run.output;
    // The stream must play for 3 s to within 0.05 s.
    EXPECT_NEAR(playbackSeconds(run.output), 3.0, 0.05) << run.output;
    run = runTool("ogginfo " + quoted(res.filePath));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("WARNING"), std::string::npos) << run.output;

    Wav input;
    ASSERT_TRUE(readWav(speech, input));
    // The speech may run longer than 3 s, but only the first 144000 frames were delivered, so the
    // reference is cut to match.
    input.samples.resize(std::min<size_t>(input.samples.size(), 144000));
    const Wav decoded = decode(res.filePath);
    // Opus is lossy, so decoded samples are not compared one by one. An rms above 300 rules out
    // silence, and the loudness envelopes must correlate above 0.85.
    EXPECT_GT(rms(decoded), 300.0);
    EXPECT_GT(bestEnvelopeCorrelation(loudnessEnvelope(input), loudnessEnvelope(decoded)), 0.85);
}

// Exact amounts of audio and the packets, granules and pages they must give.
struct AmountCase {
    const char* name;
    int frames;        // 48 kHz mono sample frames delivered
    int64_t samples;   // 48 kHz samples counted: 960 per packet
    bool endOfStream;  // a last audio page with header type 4
};
// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const AmountCase& c, std::ostream* os) { *os << c.name; }

class RecorderAmounts : public RecorderTest, public ::testing::WithParamInterface<AmountCase> {};

TEST_P(RecorderAmounts, EveryFrameIsOnePacketAndTheRestIsZeroPadded) {
    const AmountCase& c = GetParam();
    setenv("FAKE_OPENAL_MAX_FRAMES", std::to_string(c.frames).c_str(), 1);
    const Result res = recordAll();
    ASSERT_TRUE(res.ready) << res.startError;
    EXPECT_EQ(res.recordingError, "");
    EXPECT_EQ(res.samples, c.samples);
    // Pages 0 and 1 carry the Ogg Opus identification and comment headers, so packets are counted
    // from page 2 on. Each audio packet stands for 960 samples.
    const ReadStream read = readWithLibogg(readFileBytes(res.filePath));
    EXPECT_TRUE(read.framingOk);
    ASSERT_GE(read.pages.size(), 2u);
    size_t packets = 0;
    for (size_t i = 2; i < read.pages.size(); ++i) packets += read.pages[i].packets.size();
    EXPECT_EQ(static_cast<int64_t>(packets) * 960, c.samples);
    // Header type 4 is the Ogg end-of-stream flag. With no audio the last page is a header page,
    // and it carries no such flag.
    EXPECT_EQ(read.pages.back().headerType == 4, c.endOfStream);
    if (c.endOfStream) {
        // The final granule position equals the counted samples. For example, 961 frames give two
        // packets and a granule of 1920: the second packet holds one real sample and 959 zeros.
        EXPECT_EQ(read.pages.back().granule, c.samples);
    }
}

// 480 frames are padded up to one 960-sample packet, 961 frames need two, and 96000 frames make
// exactly 100 packets.
INSTANTIATE_TEST_SUITE_P(Amounts, RecorderAmounts,
                         ::testing::Values(AmountCase{"NothingCapturedGivesNoAudioPage", 0, 0, false},
                                           AmountCase{"HalfAFrameIsPaddedToOnePacket", 480, 960, true},
                                           AmountCase{"OneFrame", 960, 960, true},
                                           AmountCase{"OneFrameAndOneSample", 961, 1920, true},
                                           AmountCase{"TwoSecondsSpanSeveralPages", 96000, 96000, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A device that only opens in stereo: frames are mixed to mono as (left + right) / 2.
struct MixCase {
    const char* name;
    // One gain per channel of the test tone, left then right.
    std::vector<double> gains;
    bool audible;
};
void PrintTo(const MixCase& c, std::ostream* os) { *os << c.name; }

class RecorderStereo : public RecorderTest, public ::testing::WithParamInterface<MixCase> {};

TEST_P(RecorderStereo, SixteenKilohertzStereoIsMixedToMono) {
    if (!toolInstalled("opusdec")) GTEST_SKIP() << "opusdec is not installed (scripts/setup.sh installs opus-tools)";
    const MixCase& c = GetParam();
    // Accepting only 16000/stereo makes the device refuse every earlier format. The recorder must
    // then step down the list seen in the expected log: each rate in mono first, then stereo, from
    // 48000 downward.
    setenv("FAKE_OPENAL_ACCEPT", "16000/stereo", 1);
    setenv("FAKE_OPENAL_WAV", wavFile(toneWav(16000, 1.0, c.gains)).c_str(), 1);
    const Result res = recordAll();
    ASSERT_TRUE(res.ready) << res.startError;
    EXPECT_EQ(res.rate, 16000);
    EXPECT_EQ(res.channels, 2);
    // At 16 kHz one second is 16000 frames, or 50 packets of 320 frames. The count is still kept
    // in 48 kHz units: 50 * 960 = 48000.
    EXPECT_EQ(res.samples, 50 * 960);  // 320-frame packets still count 960 each

    const auto bytes = readFileBytes(res.filePath);
    ASSERT_GT(bytes.size(), 47u);
    // Byte 28 is where OpusHead begins, after a first Ogg page's 27-byte header and its one lacing
    // byte. Bytes 12 to 15 of OpusHead hold the input sample rate, little-endian. 47 = 28 + 19
    // covers the whole 19-byte OpusHead.
    const unsigned char* head = bytes.data() + 28;
    EXPECT_EQ(head[12] | head[13] << 8 | head[14] << 16 | head[15] << 24, 16000);
    EXPECT_EQ(readText(dir.file("openal.log")),
              "open 48000 mono refused\nopen 48000 stereo refused\nopen 24000 mono refused\n"
              "open 24000 stereo refused\nopen 16000 mono refused\nopen 16000 stereo\nstart\nstop\nclose\n");

    // With (left + right) / 2 mixing, gains 1 and -1 sum to zero, so the decoded level must stay
    // under 300. One side alone still yields half the tone, which is above 2000.
    const double level = rms(decode(res.filePath));
    if (c.audible)
        EXPECT_GT(level, 2000.0);
    else
        EXPECT_LT(level, 300.0);
}

INSTANTIATE_TEST_SUITE_P(Mixing, RecorderStereo,
                         ::testing::Values(MixCase{"SameSignalBothSides", {1.0, 1.0}, true},
                                           MixCase{"OneSideOnly", {1.0, 0.0}, true},
                                           MixCase{"OppositeSidesCancel", {1.0, -1.0}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecorderSerial, MixesTheTimeAndNeverGivesZero) {
    // The expected values pin the exact mixing. Time 0 does not give serial 0, and bit 32 of the
    // time is ignored, so 2^32 gives the same serial as 0.
    EXPECT_EQ(VoiceRecorder::streamSerialFromTime(0), 0xD4B0A765u);
    EXPECT_EQ(VoiceRecorder::streamSerialFromTime(0x4F474730u), 1u);
    EXPECT_EQ(VoiceRecorder::streamSerialFromTime(0x100000000ull), 0xD4B0A765u);  // low 32 bits only
    EXPECT_NE(VoiceRecorder::streamSerialFromTime(1), VoiceRecorder::streamSerialFromTime(2));
}

// Set-up failures: the error text, no file left behind, the device closed again.
enum class Broken { NoTables, DecoderOnlyOpus, OpenAlWithoutSamples, FolderBlocked, NoDevice, StartFails };
struct SetupCase {
    const char* name;
    Broken broken;
    std::string error;
    std::string log;  // the stand-in's calls, when it got that far
};
void PrintTo(const SetupCase& c, std::ostream* os) { *os << c.name; }

class RecorderSetup : public RecorderTest, public ::testing::WithParamInterface<SetupCase> {};

TEST_P(RecorderSetup, FailureIsReportedAndLeavesNothingBehind) {
    const SetupCase& c = GetParam();
    // Both table pointers start at the loaded libraries, and each case swaps in one broken part.
    OpusDynApi* o = &opus;
    OpenAlDynApi* a = &openal;
    // decoderOnly and noSamples are declared outside the switch so they outlive record(), which
    // hands their addresses to the recorder.
    OpusDynApi decoderOnly;
    OpenAlDynApi noSamples;
    switch (c.broken) {
        case Broken::NoTables:
            o = nullptr;
            break;
        case Broken::DecoderOnlyOpus:
            load_opus_dyn_api({FAKE_OPUS_DECODER_ONLY}, decoderOnly);
            o = &decoderOnly;
            break;
        case Broken::OpenAlWithoutSamples:
            load_openal_dyn_api({FAKE_OPENAL_NO_CAPTURE_SAMPLES}, noSamples);
            a = &noSamples;
            break;
        case Broken::FolderBlocked:
            // A regular file named cache makes it impossible to create cache/voice-out beneath it.
            std::ofstream(dir.file("cache")) << "a file where the folder should be";
            break;
        case Broken::NoDevice:
            // "none" makes the device refuse every format the recorder tries.
            setenv("FAKE_OPENAL_ACCEPT", "none", 1);
            break;
        case Broken::StartFails:
            setenv("FAKE_OPENAL_START_ERROR", "1", 1);
            break;
    }
    // The thread ends by itself after a failed set-up: nobody asks it to stop.
    const Result res = record(o, a, [](VoiceRecorder&) { FAIL() << "set-up should have failed"; });
    EXPECT_FALSE(res.ready);
    EXPECT_EQ(res.startError, c.error);
    EXPECT_EQ(res.filePath, "");
    // The list is empty both when the folder was never made and when a partly written file was
    // removed.
    EXPECT_EQ(filesIn(outFolder), std::vector<std::string>{});
    // The first four failures happen before any device is opened, so their expected log is empty.
    // The last two show each device attempt and, when a device did open, its closing.
    EXPECT_EQ(readText(dir.file("openal.log")), c.log);
}

INSTANTIATE_TEST_SUITE_P(
    Setup, RecorderSetup,
    ::testing::Values(
        SetupCase{"MissingTables", Broken::NoTables, "voice_rec: missing audio APIs", ""},
        SetupCase{"OpusWithoutEncoder", Broken::DecoderOnlyOpus, "voice_rec: Opus encoder unavailable", ""},
        SetupCase{"OpenAlWithoutCapture", Broken::OpenAlWithoutSamples, "voice_rec: OpenAL capture unavailable", ""},
        SetupCase{"FolderCannotBeCreated", Broken::FolderBlocked, "voice_rec: failed to create output folder", ""},
        SetupCase{"NoCaptureDevice", Broken::NoDevice, "voice_rec: OpenAL capture device not present",
                  "open 48000 mono refused\nopen 48000 stereo refused\nopen 24000 mono refused\n"
                  "open 24000 stereo refused\nopen 16000 mono refused\nopen 16000 stereo refused\n"
                  "open 12000 mono refused\nopen 12000 stereo refused\nopen 8000 mono refused\n"
                  "open 8000 stereo refused\n"},
        SetupCase{"CaptureDoesNotStart", Broken::StartFails, "voice_rec: OpenAL capture_start failed",
                  "open 48000 mono\nstart failed\nclose\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecorderTest, RealTimeDeliveryIsCapturedInFull) {
    // Half a second delivered at the microphone's own pace: the loop waits for
    // samples instead of finding a full buffer on every pass.
    setenv("FAKE_OPENAL_SPEED", "1", 1);
    // 24000 frames at 48 kHz are half a second, exactly 25 packets, so the count and the final
    // granule are both 24000 with no padding.
    setenv("FAKE_OPENAL_MAX_FRAMES", "24000", 1);
    const Result res = recordAll();
    ASSERT_TRUE(res.ready) << res.startError;
    EXPECT_EQ(res.recordingError, "");
    EXPECT_EQ(res.samples, 24000);
    const ReadStream read = readWithLibogg(readFileBytes(res.filePath));
    EXPECT_TRUE(read.framingOk);
    EXPECT_EQ(read.pages.back().granule, 24000);
}

TEST_F(RecorderTest, StopRightAfterStartFinishesAnEmptyFile) {
    setenv("FAKE_OPENAL_SPEED", "1", 1);  // real time: next to nothing is captured
    const Result res = record(&opus, &openal, [](VoiceRecorder& r) { r.requestStop(); });
    ASSERT_TRUE(res.ready) << res.startError;
    EXPECT_EQ(res.recordingError, "");
    // Even an immediate stop yields a complete, well-framed file, and the device still goes
    // through the full open, start, stop, close sequence.
    EXPECT_TRUE(fs::is_regular_file(res.filePath));
    EXPECT_TRUE(readWithLibogg(readFileBytes(res.filePath)).framingOk);
    EXPECT_EQ(readText(dir.file("openal.log")), "open 48000 mono\nstart\nstop\nclose\n");
}

TEST_F(RecorderTest, StopBeforeTheThreadRunsStillSetsUpAndFinishes) {
    // A stop requested before run() starts does not cancel set-up. The recorder still becomes
    // ready, creates its file and finishes it with zero samples.
    setenv("FAKE_OPENAL_MAX_FRAMES", "0", 1);
    VoiceRecorder recorder(&opus, &openal, outFolder);
    recorder.requestStop();
    std::thread thread([&] { recorder.run(); });
    std::string err;
    EXPECT_TRUE(recorder.waitForReady(2000, err)) << err;
    thread.join();
    EXPECT_EQ(recorder.recordingError(), "");
    EXPECT_EQ(recorder.sampleCount(), 0);
    EXPECT_TRUE(fs::is_regular_file(recorder.filePath()));
}

TEST_F(RecorderTest, StopWithoutStartAndASecondRunDoNothing) {
    {
        VoiceRecorder never(&opus, &openal, outFolder);
        never.requestStop();
        std::string err;
        EXPECT_FALSE(never.waitForReady(0, err));
        EXPECT_EQ(err, "voice_rec: timeout waiting for microphone");
    }
    EXPECT_EQ(readText(dir.file("openal.log")), "");

    setenv("FAKE_OPENAL_MAX_FRAMES", "9600", 1);
    VoiceRecorder recorder(&opus, &openal, outFolder);
    std::thread first([&] { recorder.run(); });
    std::string err;
    ASSERT_TRUE(recorder.waitForReady(2000, err)) << err;
    recorder.run();  // a second start while the first runs returns at once
    wait_until([&] { return exhausted() != 0; }, 10000);
    recorder.requestStop();
    first.join();
    // 9600 frames are 10 packets. One file and a single open in the log show that the second run()
    // did no capture of its own.
    EXPECT_EQ(recorder.sampleCount(), 9600);
    EXPECT_EQ(filesIn(outFolder).size(), 1u);
    EXPECT_EQ(readText(dir.file("openal.log")), "open 48000 mono\nstart\nstop\nclose\n");
}

TEST_F(RecorderTest, SlowMicrophoneTimesOutAndTheRecordingStillFinishes) {
    // Opening the device is delayed by 300 ms, so the 20 ms wait times out. That timeout does not
    // abort the recorder, and the second, longer wait sees it become ready.
    setenv("FAKE_OPENAL_OPEN_DELAY_MS", "300", 1);
    setenv("FAKE_OPENAL_MAX_FRAMES", "4800", 1);
    VoiceRecorder recorder(&opus, &openal, outFolder);
    std::thread thread([&] { recorder.run(); });
    std::string err;
    EXPECT_FALSE(recorder.waitForReady(20, err));
    EXPECT_EQ(err, "voice_rec: timeout waiting for microphone");
    EXPECT_TRUE(recorder.waitForReady(5000, err)) << err;  // set-up goes on meanwhile
    wait_until([&] { return exhausted() != 0; }, 10000);
    recorder.requestStop();
    thread.join();
    EXPECT_EQ(recorder.recordingError(), "");
    EXPECT_EQ(recorder.sampleCount(), 4800);
    EXPECT_TRUE(readWithLibogg(readFileBytes(recorder.filePath())).framingOk);
}

TEST_F(RecorderTest, FullDiskEndsWithAnErrorAndNoFile) {
    // The file size limit stands in for a full disk: writes past it fail (EFBIG).
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // A soft limit of 3000 bytes is far below ten seconds of audio, so a write fails partway
    // through the recording.
    small.rlim_cur = 3000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    setenv("FAKE_OPENAL_MAX_FRAMES", std::to_string(48000 * 10).c_str(), 1);
    const Result res = recordAll();
    // The old limit is restored before any ASSERT can return from the test, so later tests never
    // run with the small limit.
    setrlimit(RLIMIT_FSIZE, &old);

    ASSERT_TRUE(res.ready) << res.startError;
    EXPECT_EQ(res.recordingError, "voice_rec: ogg write failed: ogg: write failed");
    // The partly written file has been deleted, and the folder is left empty.
    EXPECT_FALSE(fs::exists(res.filePath));
    EXPECT_EQ(filesIn(outFolder), std::vector<std::string>{});
}
