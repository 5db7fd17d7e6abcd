// The media player's state machine: what each call does from each state,
// how failures are reported, that time stands still while paused, that the
// end of a clip reports the full length and Stopped, and that video goes to
// the surface named by its window id.

#include <bb/cascades/Container>
#include <bb/cascades/ForeignWindowControl>
#include <bb/multimedia/MediaPlayer.h>

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>

#include "media_test_support.h"

using namespace bb::multimedia;
using namespace media_test;

namespace {

// Each test gets its own temporary directory holding the trace file plus two sources: a 300 ms
// mono WAV and a 400 ms, 360 x 240 MP4.
class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApp();
        ASSERT_TRUE(dir.isValid());
        tracePath = dir.filePath("trace.jsonl");
        // Set before any player is made, so the players in the test body log to this test's own
        // file; TearDown removes the variable again.
        qputenv("CORVID_PLATFORM_TRACE", tracePath.toUtf8());
        wav = dir.filePath("voice.wav");
        ASSERT_TRUE(writeFile(wav, makeWav(16000, 1, 16, 300)));
        mp4 = dir.filePath("clip.mp4");
        ASSERT_TRUE(writeFile(mp4, makeMp4(1000, 400, 360, 240)));
    }
    void TearDown() override { qunsetenv("CORVID_PLATFORM_TRACE"); }

    QTemporaryDir dir;
    QString tracePath, wav, mp4;
};

// Collects the first argument of each recorded emission, the new state, in the order emitted.
QList<int> states(const QSignalSpy& spy) {
    QList<int> out;
    for (const auto& args : spy) out << args.at(0).toInt();
    return out;
}

enum Op { Prepare, Play, Pause, Stop, Reset };

// emittedStates uses the numbers the cases show for each state: 0 Unprepared, 1 Prepared, 2
// Started, 3 Paused, 4 Stopped.
struct TransitionCase {
    const char* name;
    std::vector<Op> ops;
    MediaError::Type lastResult;
    MediaState::Type finalState;
    QList<int> emittedStates;
};

TEST_F(PlayerTest, CallsMoveBetweenStatesAsExpected) {
    // Play from Unprepared passes through Prepared, so it emits 1 then 2. A call whose state is
    // already in effect emits nothing. Pause with nothing loaded is InvalidState, yet stop with
    // nothing loaded returns None.
    const std::vector<TransitionCase> cases = {
        {"play from fresh prepares first", {Play}, MediaError::None, MediaState::Started, {1, 2}},
        {"prepare only", {Prepare}, MediaError::None, MediaState::Prepared, {1}},
        {"prepare twice changes nothing", {Prepare, Prepare}, MediaError::None, MediaState::Prepared, {1}},
        {"pause then play resumes", {Play, Pause, Play}, MediaError::None, MediaState::Started, {1, 2, 3, 2}},
        {"pause twice is harmless", {Play, Pause, Pause}, MediaError::None, MediaState::Paused, {1, 2, 3}},
        {"pause with nothing loaded", {Pause}, MediaError::InvalidState, MediaState::Unprepared, {}},
        {"pause while only prepared", {Prepare, Pause}, MediaError::InvalidState, MediaState::Prepared, {1}},
        {"stop from paused", {Play, Pause, Stop}, MediaError::None, MediaState::Stopped, {1, 2, 3, 4}},
        {"stop twice reports once", {Play, Stop, Stop}, MediaError::None, MediaState::Stopped, {1, 2, 4}},
        {"stop with nothing loaded", {Stop}, MediaError::None, MediaState::Unprepared, {}},
        {"stop and reset as the product does",
         {Play, Stop, Reset},
         MediaError::None,
         MediaState::Unprepared,
         {1, 2, 4, 0}},
        {"reset when fresh", {Reset}, MediaError::None, MediaState::Unprepared, {}},
        {"play after stop", {Play, Stop, Play}, MediaError::None, MediaState::Started, {1, 2, 4, 2}},
        {"play twice", {Play, Play}, MediaError::None, MediaState::Started, {1, 2}},
    };
    for (const TransitionCase& c : cases) {
        SCOPED_TRACE(c.name);
        MediaPlayer player;
        player.setStatusInterval(10000);  // no position reports while the case runs
        player.setSourceUrl(QUrl::fromLocalFile(wav));
        QSignalSpy spy(&player, &MediaPlayer::mediaStateChanged);
        // Signals arrive inside the call: a receiver already sees the new state.
        QList<int> seenByReceiver;
        // This receiver records the state the player reports at the moment the signal arrives.
        // Matching emittedStates proves each state is set before its emission and that delivery
        // happens inside the call.
        QObject::connect(&player, &MediaPlayer::mediaStateChanged, [&](MediaState::Type s) {
            seenByReceiver << int(player.mediaState());
            EXPECT_EQ(s, player.mediaState());
        });
        // Only the result of the last call is compared; the results of earlier calls are not
        // checked.
        MediaError::Type last = MediaError::None;
        for (Op op : c.ops) {
            switch (op) {
                case Prepare:
                    last = player.prepare();
                    break;
                case Play:
                    last = player.play();
                    break;
                case Pause:
                    last = player.pause();
                    break;
                case Stop:
                    last = player.stop();
                    break;
                case Reset:
                    last = player.reset();
                    break;
            }
        }
        EXPECT_EQ(last, c.lastResult);
        EXPECT_EQ(player.mediaState(), c.finalState);
        EXPECT_EQ(states(spy), c.emittedStates);
        EXPECT_EQ(seenByReceiver, c.emittedStates);
    }
}

struct FailureCase {
    const char* name;
    QByteArray bytes;  // written to the source file unless `missing`
    bool missing;
    const char* url;  // used instead of the file when set
    MediaError::Type expected;
};

// Each failure leaves the player Unprepared with no state emission and exactly one error signal,
// which carries the same code that play returned.
TEST_F(PlayerTest, UnplayableSourcesFailWithTheirOwnError) {
    const std::vector<FailureCase> cases = {
        {"missing file", {}, true, nullptr, MediaError::SourceUnavailable},
        {"not a media file", "just some text in a file", false, nullptr, MediaError::UnsupportedMediaType},
        {"ogg given unconverted", QByteArray("OggS") + QByteArray(40, '\1'), false, nullptr,
         MediaError::UnsupportedMediaType},
        {"broken wav", makeWav(8000, 1, 16, 100).left(30), false, nullptr, MediaError::ResourceCorrupted},
        {"broken mp4", makeMp4(0, 5, 10, 10), false, nullptr, MediaError::ResourceCorrupted},
        {"remote url", {}, false, "http://example.org/a.wav", MediaError::SourceUnavailable},
        {"no source at all", {}, false, "", MediaError::SourceUnavailable},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath("bad.bin");
        // Removes the previous case's file, so the missing case really finds nothing at that path.
        QFile::remove(path);
        if (!c.missing && !c.url) {
            ASSERT_TRUE(writeFile(path, c.bytes));
        }
        MediaPlayer player;
        // An empty url string is not a null pointer, so that case uses an empty URL rather than
        // the file.
        player.setSourceUrl(c.url ? QUrl(c.url) : QUrl::fromLocalFile(path));
        QSignalSpy errors(&player, &MediaPlayer::error);
        QSignalSpy stateSpy(&player, &MediaPlayer::mediaStateChanged);
        EXPECT_EQ(player.play(), c.expected);
        EXPECT_EQ(player.mediaState(), MediaState::Unprepared);
        ASSERT_EQ(errors.count(), 1);
        EXPECT_EQ(errors.at(0).at(0).value<MediaError::Type>(), c.expected);
        EXPECT_EQ(stateSpy.count(), 0);
    }
    // The failure is in the trace with its number.
    const auto lines = readTrace(tracePath, "media");
    int failures = 0;
    // Counts the play calls whose traced result is non-zero; every case calls play once and fails,
    // so one per case is expected.
    for (const QJsonObject& o : lines)
        failures += o.value("call").toString() == "play" && o.value("result").toInt() != 0;
    EXPECT_EQ(failures, int(cases.size()));
}

TEST_F(PlayerTest, PlaysToTheEndThenStopsAndStartsOverOnPlay) {
    MediaPlayer player;
    // A 20 ms interval gives several position reports during the 300 ms clip.
    player.setStatusInterval(20);
    player.setSourceUrl(QUrl::fromLocalFile(wav));
    QSignalSpy durations(&player, &MediaPlayer::durationChanged);
    QSignalSpy positions(&player, &MediaPlayer::positionChanged);
    QSignalSpy completed(&player, &MediaPlayer::playbackCompleted);
    QList<int> stateOrder;
    QObject::connect(&player, &MediaPlayer::mediaStateChanged, [&](MediaState::Type s) { stateOrder << s; });
    QObject::connect(&player, &MediaPlayer::playbackCompleted, [&] { stateOrder << -1; });

    ASSERT_EQ(player.play(), MediaError::None);
    // The duration is reported exactly once, inside play, before playback runs.
    ASSERT_EQ(durations.count(), 1);
    EXPECT_EQ(durations.at(0).at(0).toUInt(), 300u);
    ASSERT_TRUE(pump_until([&] { return player.mediaState() == MediaState::Stopped; }));
    // Completion comes before Stopped, and the last report is the full length.
    EXPECT_EQ(stateOrder, QList<int>({1, 2, -1, 4}));
    EXPECT_EQ(completed.count(), 1);
    // Positions never go backwards and the last one is the full 300 ms, while position() reads 0
    // once Stopped.
    unsigned int previous = 0;
    for (const auto& args : positions) {
        EXPECT_GE(args.at(0).toUInt(), previous);
        previous = args.at(0).toUInt();
    }
    EXPECT_EQ(previous, 300u);
    EXPECT_EQ(player.position(), 0u);

    positions.clear();
    // Playing again from Stopped starts over: at least one position report arrives inside play,
    // and the first is 0.
    ASSERT_EQ(player.play(), MediaError::None);
    ASSERT_GE(positions.count(), 1);
    EXPECT_EQ(positions.first().at(0).toUInt(), 0u);
    player.stop();
}

TEST_F(PlayerTest, PausedPositionHoldsAndSeekMovesIt) {
    MediaPlayer player;
    player.setStatusInterval(10);
    player.setSourceUrl(QUrl::fromLocalFile(mp4));
    ASSERT_EQ(player.seekTime(100), MediaError::InvalidState);  // nothing loaded yet
    ASSERT_EQ(player.prepare(), MediaError::None);
    // 401 ms lies past the 400 ms clip, so it is rejected as InvalidParameter.
    EXPECT_EQ(player.seekTime(401), MediaError::InvalidParameter);
    ASSERT_EQ(player.seekTime(250), MediaError::None);
    EXPECT_EQ(player.position(), 250u);
    ASSERT_EQ(player.play(), MediaError::None);
    ASSERT_EQ(player.pause(), MediaError::None);
    // At least the seeked 250 ms, plus whatever played between play and pause.
    const unsigned int held = player.position();
    EXPECT_GE(held, 250u);
    QSignalSpy positions(&player, &MediaPlayer::positionChanged);
    // Five 5 ms waits pump events for longer than the 10 ms interval, so a report timer still
    // running while paused would fire.
    for (int i = 0; i < 5; ++i) QTest::qWait(5);
    EXPECT_EQ(player.position(), held);
    EXPECT_EQ(positions.count(), 0);
    // A resumed clip ends from where it was, not from the start.
    ASSERT_EQ(player.play(), MediaError::None);
    ASSERT_TRUE(pump_until([&] { return player.mediaState() == MediaState::Stopped; }));
    ASSERT_FALSE(positions.isEmpty());
    // Resuming continues from the held position and still ends on the full 400 ms.
    EXPECT_GE(positions.first().at(0).toUInt(), held);
    EXPECT_EQ(positions.last().at(0).toUInt(), 400u);
}

// Changing the source while Started unloads the old clip, emitting 0 inside setSourceUrl. Play
// then prepares and starts the new clip, whose 400 ms duration is reported in place of the old
// 300.
TEST_F(PlayerTest, NewSourceUnloadsTheOldOne) {
    MediaPlayer player;
    player.setStatusInterval(10000);
    player.setSourceUrl(QUrl::fromLocalFile(wav));
    ASSERT_EQ(player.play(), MediaError::None);
    // The spies start after the first play, so they record only from the source change onward.
    QSignalSpy stateSpy(&player, &MediaPlayer::mediaStateChanged);
    QSignalSpy durations(&player, &MediaPlayer::durationChanged);
    player.setSourceUrl(QUrl::fromLocalFile(mp4));
    EXPECT_EQ(player.mediaState(), MediaState::Unprepared);
    ASSERT_EQ(player.play(), MediaError::None);
    EXPECT_EQ(states(stateSpy), QList<int>({0, 1, 2}));
    ASSERT_EQ(durations.count(), 1);
    EXPECT_EQ(durations.at(0).at(0).toUInt(), 400u);
    player.stop();
}

TEST_F(PlayerTest, VideoReportsItsSizeAndDrawsIntoItsSurface) {
    bb::cascades::Container root;
    auto* surface = new bb::cascades::ForeignWindowControl(&root);
    // The player is later given the same window id, and that match is what ties its video to this
    // control.
    surface->setWindowId("corvidVideoSurface");
    MediaPlayer player;
    player.setStatusInterval(10000);
    player.setVideoOutput(VideoOutput::PrimaryDisplay);
    player.setWindowGroupId("group-1");
    player.setWindowId("corvidVideoSurface");
    player.setSourceUrl(QUrl::fromLocalFile(mp4));
    QSignalSpy dims(&player, &MediaPlayer::videoDimensionsChanged);
    ASSERT_EQ(player.play(), MediaError::None);
    ASSERT_EQ(dims.count(), 1);
    EXPECT_EQ(dims.at(0).at(0).toSize(), QSize(360, 240));
    EXPECT_FALSE(surface->frame().isNull());
    // 360 / 240 is 1.5, so the drawn frame keeps the clip's aspect ratio; stop empties the frame
    // again.
    EXPECT_NEAR(double(surface->frame().width()) / surface->frame().height(), 1.5, 0.01);
    player.stop();
    EXPECT_TRUE(surface->frame().isNull());

    // Audio only: the same clip reports no picture size.
    MediaPlayer audioOnly;
    // With video output None, the same MP4 prepares without any dimension report.
    audioOnly.setVideoOutput(VideoOutput::None);
    audioOnly.setSourceUrl(QUrl::fromLocalFile(mp4));
    QSignalSpy noDims(&audioOnly, &MediaPlayer::videoDimensionsChanged);
    ASSERT_EQ(audioOnly.prepare(), MediaError::None);
    EXPECT_EQ(noDims.count(), 0);
}

TEST_F(PlayerTest, EveryCallLeavesATraceLine) {
    {
        MediaPlayer player;
        player.setAudioOutput(AudioOutput::DefaultAudioOut);
        player.setVideoOutput(VideoOutput::None);
        player.setStatusInterval(200);
        player.setVolume(1.0);
        player.setSourceUrl(QUrl::fromLocalFile(wav));
        player.play();
        player.pause();
        player.stop();
        player.reset();
    }
    QStringList calls;
    for (const QJsonObject& o : readTrace(tracePath, "media")) calls << o.value("call").toString();
    // prepare sits between setSourceUrl and play because play from Unprepared prepares first. The
    // list ends at reset, so destroying the player adds no media line.
    EXPECT_EQ(calls, QStringList({"create", "setAudioOutput", "setVideoOutput", "setStatusInterval", "setVolume",
                                  "setSourceUrl", "prepare", "play", "pause", "stop", "reset"}));
}

}  // namespace
