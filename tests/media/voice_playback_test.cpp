// Voice playback's published player state: after a stop or the end of a voice the rows read
// Stopped (4), whatever order the player reports its stop and its unload in.
#include "voice_video/voice_playback.h"

#include "media/audio_libraries.h"
#include "media/ogg_opus_writer.h"
#include "support/fake_part_context.h"

#include <gtest/gtest.h>

#include <bb/multimedia/MediaPlayer.h>

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <vector>

using bb::multimedia::MediaState;

namespace {

// A silent 16-bit mono PCM WAV of `ms` milliseconds at 8 kHz.
bool writeWav(const QString &path, int ms) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    // The data size is 8000 samples a second × 2 bytes × ms / 1000; for the 2000 ms used here,
    // that is 32000 bytes.
    const quint32 data = quint32(8000 * 2 * ms / 1000);
    QDataStream out(&f);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    // The RIFF size counts everything after this field: the 36 bytes of header that follow plus
    // the data.
    out << quint32(36 + data);
    out.writeRawData("WAVEfmt ", 8);
    // The fmt chunk: 16 bytes long, PCM format 1, one channel, 8000 Hz, 16000 bytes a second (8000
    // × 2), 2-byte blocks, 16 bits a sample.
    out << quint32(16) << quint16(1) << quint16(1) << quint32(8000) << quint32(16000) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << data;
    // Zero samples are silence.
    f.write(QByteArray(int(data), '\0'));
    return out.status() == QDataStream::Ok;
}

// The message list the rows read the published state from.
struct PublishedState : QObject {
    int mediaState() const {
        // An unset property gives -1, so a test can tell "never published" from any state value.
        const QVariant state = property("voice_media_state");
        return state.isValid() ? state.toInt() : -1;
    }
};

class VoicePlaybackState : public ::testing::Test {
protected:
    static QString traceFile() {
        // The static folder is created on the first call and kept for the whole run, so every test
        // and the environment variable set below name the same trace path.
        static QTemporaryDir traceDir;
        return traceDir.filePath(QStringLiteral("trace.jsonl"));
    }
    // The calls made on the media player, in order, from the trace.
    static QStringList playerCalls() {
        QStringList calls;
        QFile f(traceFile());
        if (!f.open(QIODevice::ReadOnly)) return calls;
        // Each trace line is parsed as JSON; a line that fails to parse gives an empty object and
        // is dropped by the kind check. For example, {"kind":"media","call":"play","result":3}
        // becomes "play=3".
        for (const QByteArray &line : f.readAll().split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.value("kind").toString() == QLatin1String("media")) {
                QString call = o.value("call").toString();
                if (o.contains("result")) call += QLatin1Char('=') + QString::number(o.value("result").toInt());
                calls << call;
            }
        }
        return calls;
    }
    static void SetUpTestSuite() {
        // Both variables are set once, before the first test constructs its VoicePlayback.
        qputenv("CORVID_AUDIO_OUTPUT", "none");
        qputenv("CORVID_PLATFORM_TRACE", traceFile().toLocal8Bit());
        // argc and argv are static because QCoreApplication keeps references to them. The
        // application is created only once, never deleted, and shared by every test.
        static int argc = 1;
        static char name[] = "voice_playback_test";
        static char *argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }
    void SetUp() override {
        // Each test gets a fresh folder holding a 2 s silent WAV, named with file id 5, which
        // startPlaying taps.
        ASSERT_TRUE(dir.isValid());
        wav = dir.filePath(QStringLiteral("voice_5.wav"));
        ASSERT_TRUE(writeWav(wav, 2000));
    }
    void startPlaying() {
        // A first tap on an idle player must start the voice, so every test below begins from
        // Started with id 5 playing.
        playback.onVoiceTapped(wav, 5);
        ASSERT_EQ(playback.voicePlayingFileId, 5);
        ASSERT_EQ(published.mediaState(), int(MediaState::Started));
    }

    QTemporaryDir dir;
    QString wav;
    FakePartContext context;
    PublishedState published;
    // Declared last, so it is constructed after the context and the published object it refers to,
    // and destroyed before them.
    VoicePlayback playback{context, &published};
};

TEST_F(VoicePlaybackState, AStopLeavesStoppedPublishedAfterThePlayerUnloads) {
    startPlaying();
    playback.stopVoicePlayback();
    EXPECT_EQ(playback.voicePlayer->mediaState(), MediaState::Unprepared);
    EXPECT_EQ(published.mediaState(), int(MediaState::Stopped));
    EXPECT_EQ(published.property("voice_playing_file_id").toLongLong(), 0);
}

TEST_F(VoicePlaybackState, AnotherVoiceStartsAfterTheFirstWasStopped) {
    startPlaying();
    playback.stopVoicePlayback();
    playback.onVoiceTapped(wav, 5);
    EXPECT_EQ(playback.voicePlayingFileId, 5);
    EXPECT_EQ(published.mediaState(), int(MediaState::Started));
}

// The player's reports after a stop, in every order a player may deliver them.
struct ReportOrder {
    const char *name;
    std::vector<MediaState::Type> reports;
};

// Reuses the fixture's setup and adds one report order per instance.
class VoiceStopReports : public VoicePlaybackState, public ::testing::WithParamInterface<ReportOrder> {};

TEST_P(VoiceStopReports, ThePublishedStateEndsStopped) {
    startPlaying();
    playback.stopVoicePlayback();
    // The reports go straight to the handler, as the player would deliver them after the stop.
    for (MediaState::Type state : GetParam().reports) playback.onVoiceMediaStateChanged(state);
    EXPECT_EQ(published.mediaState(), int(MediaState::Stopped)) << GetParam().name;
    EXPECT_EQ(playback.voicePlayingFileId, 0);
}

// Cases are named by index, because the readable names contain spaces, which test names cannot
// hold.
INSTANTIATE_TEST_SUITE_P(
    Orders, VoiceStopReports,
    ::testing::Values(ReportOrder{"stop then unload", {MediaState::Stopped, MediaState::Unprepared}},
                      ReportOrder{"unload then stop", {MediaState::Unprepared, MediaState::Stopped}},
                      ReportOrder{"unload alone", {MediaState::Unprepared}},
                      ReportOrder{"late unload twice", {MediaState::Unprepared, MediaState::Unprepared}}),
    [](const ::testing::TestParamInfo<ReportOrder> &info) { return std::to_string(info.index); });

TEST_F(VoicePlaybackState, TheEndOfAVoiceFollowedByAnUnloadReadsStopped) {
    startPlaying();
    // A Stopped report with no stop call is the natural end of a voice, and it alone clears the
    // playing id.
    playback.onVoiceMediaStateChanged(MediaState::Stopped);
    EXPECT_EQ(playback.voicePlayingFileId, 0);
    playback.onVoiceMediaStateChanged(MediaState::Unprepared);
    EXPECT_EQ(published.mediaState(), int(MediaState::Stopped));
}

TEST_F(VoicePlaybackState, APauseWhilePlayingIsPublishedAsItIs) {
    startPlaying();
    // A second tap on the voice that is playing pauses it.
    playback.onVoiceTapped(wav, 5);
    EXPECT_EQ(published.mediaState(), int(MediaState::Paused));
}

// A voice the player cannot play: the failure is logged, the player is stopped and reset right
// after the failed play, nothing reads as playing, and the next voice plays.
TEST_F(VoicePlaybackState, AFailedPlayStopsAndResetsThePlayer) {
    startPlaying();
    const QString broken = dir.filePath(QStringLiteral("voice_7.m4a"));
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a sound file at all");
    f.close();
    // Removes the earlier trace, so the calls read below come from this tap on.
    QFile::remove(traceFile());
    playback.onVoiceTapped(broken, 7);
    EXPECT_EQ(playback.voicePlayingFileId, 0);
    EXPECT_EQ(playback.voicePendingFileId, 0);
    EXPECT_EQ(published.property("voice_playing_file_id").toLongLong(), 0);
    EXPECT_EQ(published.mediaState(), int(MediaState::Stopped));
    EXPECT_EQ(playback.voicePlayer->mediaState(), MediaState::Unprepared);
    ASSERT_FALSE(context.logLines.isEmpty());
    EXPECT_TRUE(context.logLines.last().startsWith(QStringLiteral("voice: play error=")))
        << context.logLines.last().toStdString();
    const QStringList calls = playerCalls();
    // ^play=[1-9] matches the first play whose result starts with a nonzero digit; the two calls
    // right after it must be stop, then reset.
    const int failed = calls.indexOf(QRegularExpression(QStringLiteral("^play=[1-9]")));
    ASSERT_GE(failed, 0) << calls.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(calls.mid(failed + 1, 2), (QStringList{QStringLiteral("stop"), QStringLiteral("reset")}))
        << calls.join(QLatin1Char(' ')).toStdString();

    playback.onVoiceTapped(wav, 5);
    EXPECT_EQ(playback.voicePlayingFileId, 5);
    EXPECT_EQ(published.mediaState(), int(MediaState::Started));
}

// An Ogg Opus voice longer than its message says is not decoded and not played; the user is
// told why, and a voice within what its message says plays.
TEST_F(VoicePlaybackState, AVoiceLongerThanItsMessageSaysIsRefused) {
    OpusDynApi *api = ensure_opus_dyn_api_loaded();
    ASSERT_TRUE(api && api->hasEncoder()) << "libopus is needed";
    int err = 0;
    // A 48 kHz mono encoder, matching the 48000 given to the writer below.
    OpusEncoder *enc = api->opus_encoder_create(48000, 1, OPUS_APPLICATION_VOIP, &err);
    ASSERT_EQ(err, 0);
    const QString voice = dir.filePath(QStringLiteral("voice_8.oga"));
    OggOpusWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(QFile::encodeName(voice).toStdString(), 5, 48000, error)) << error;
    ASSERT_TRUE(writer.writeHeaders(error)) << error;
    std::vector<opus_int16> pcm(960, 0);
    // 1500 packets × 960 samples = 1,440,000 samples, or 30 s at 48 kHz, each packet 20 ms of
    // silence.
    for (int p = 0; p < 1500; ++p) {  // 30 s
        unsigned char out[1500];
        const int n = api->opus_encode(enc, pcm.data(), 960, out, sizeof out);
        ASSERT_GT(n, 0);
        ASSERT_TRUE(writer.addAudioPacket(out, n, 960, error)) << error;
    }
    ASSERT_TRUE(writer.flushAudioPage(true, error)) << error;
    writer.close();
    api->opus_encoder_destroy(enc);

    // The lookup captures saysSeconds by reference, so raising it below changes what playback sees
    // without setting a new lookup; any other id gives 0.
    int saysSeconds = 10;
    playback.setMessageDurationLookup([&saysSeconds](qint64 fileId) { return fileId == 8 ? saysSeconds : 0; });
    playback.onVoiceTapped(voice, 8);
    EXPECT_EQ(playback.voicePlayingFileId, 0);
    EXPECT_EQ(context.takeToasts(), QStringList{QStringLiteral("Not played: voice longer than stated")});
    // A refused voice leaves no decoded WAV in the cache.
    EXPECT_FALSE(QFile::exists(QDir(context.dataDir()).filePath(QStringLiteral("cache/zuvov-files/voice-wav/8.wav"))));
    // With 30 s stated, the 30 s file is within its message and plays.
    saysSeconds = 30;
    playback.onVoiceTapped(voice, 8);
    EXPECT_EQ(playback.voicePlayingFileId, 8);
    EXPECT_TRUE(context.takeToasts().isEmpty());
}

// A voice not here yet whose download fails: the row stops waiting, the user hears of it, and a
// second tap asks for it again.
TEST_F(VoicePlaybackState, AVoiceWhoseDownloadFailsStopsWaiting) {
    // An empty path stands for a voice that is not on disk yet, so the tap marks it pending
    // instead of playing it.
    playback.onVoiceTapped(QString(), 9);
    EXPECT_EQ(playback.voicePendingFileId, 9);
    EXPECT_EQ(published.property("voice_pending_file_id").toLongLong(), 9);
    // The queue's tick sends the download request, which the fake context records as "download 9".
    context.files().mediaQueue().onTick();
    EXPECT_EQ(context.takeLines(), QStringList{QStringLiteral("download 9")});
    context.dispatch({{"type", "file_failed"}, {"id", 9}});
    EXPECT_EQ(playback.voicePendingFileId, 0);
    EXPECT_EQ(published.property("voice_pending_file_id").toLongLong(), 0);
    EXPECT_EQ(context.takeToasts(), QStringList{QStringLiteral("Download failed")});
    // After the failure, tapping again queues a new download of the same id.
    playback.onVoiceTapped(QString(), 9);
    context.files().mediaQueue().onTick();
    EXPECT_EQ(context.takeLines(), QStringList{QStringLiteral("download 9")});
}

}  // namespace
