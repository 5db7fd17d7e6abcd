// The decoded-voice cache: which cached WAV may be played as it is and which is decoded again,
// and what a failed decode leaves behind.
#include "media/audio_libraries.h"
#include "media/ogg_opus_writer.h"
#include "media/ogg_opus_decoder.h"
#include "voice_video/voice_wav_cache.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

// A real Ogg Opus voice of `packets` 20 ms packets.
bool writeVoice(const QString &path, int packets) {
    // Needs libopus with an encoder and returns false otherwise, so SetUp's ASSERT stops the test.
    // ok stays false after the first failed step, and every later step is skipped.
    OpusDynApi *api = ensure_opus_dyn_api_loaded();
    if (!api || !api->hasEncoder()) return false;
    int err = 0;
    OpusEncoder *enc = api->opus_encoder_create(48000, 1, OPUS_APPLICATION_VOIP, &err);
    if (err != 0) return false;
    OggOpusWriter writer;
    std::string error;
    bool ok = writer.open(QFile::encodeName(path).toStdString(), 5, 48000, error) && writer.writeHeaders(error);
    std::vector<opus_int16> pcm(960);
    for (int p = 0; ok && p < packets; ++p) {
        // A sine of amplitude 6000 whose index runs across packets (p * 960 + i), so the wave is
        // continuous between packets and the decoded voice is not silence.
        for (int i = 0; i < 960; ++i) pcm[size_t(i)] = opus_int16(6000 * std::sin((p * 960 + i) * 0.05));
        unsigned char out[1500];
        const int n = api->opus_encode(enc, pcm.data(), 960, out, sizeof out);
        ok = n > 0 && writer.addAudioPacket(out, n, 960, error);
    }
    ok = ok && writer.flushAudioPage(true, error);
    // Close and destroy run whether or not an earlier step failed.
    writer.close();
    api->opus_encoder_destroy(enc);
    return ok;
}

class VoiceWavCache : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // File id 7 makes voice_wav_for cache its WAV at files/voice-wav/7.wav, the path every
        // check compares against.
        voice = dir.filePath(QStringLiteral("voice_7.oga"));
        ASSERT_TRUE(writeVoice(voice, 10));
        wav = dir.filePath(QStringLiteral("files/voice-wav/7.wav"));
    }
    VoiceWavResult run(int messageSeconds = 0) {
        // Passes the files root, id 7, the duration the message states (0 in the cases where it
        // states none) and a logger that gathers lines for the checks.
        return voice_wav_for(dir.filePath(QStringLiteral("files")), 7, voice, messageSeconds,
                             [this](const QString &line) { log << line; });
    }
    // A cached WAV of `bytes` bytes, made (as its side file says) from a voice of sourceSize.
    void plantCache(qint64 bytes, qint64 sourceSize) {
        // Writes `bytes` filler bytes as the WAV and the source size, in decimal, into the .src
        // side file. These are the two things weighed before a cached WAV is reused.
        QDir().mkpath(QFileInfo(wav).path());
        QFile f(wav);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(int(bytes), 'w'));
        f.close();
        QFile side(wav + QStringLiteral(".src"));
        ASSERT_TRUE(side.open(QIODevice::WriteOnly));
        side.write(QByteArray::number(sourceSize));
    }
    QTemporaryDir dir;
    QString voice, wav;
    QStringList log;
};

TEST_F(VoiceWavCache, CachedWavIsUsedOnlyWhenItFitsTheVoice) {
    const qint64 voiceSize = QFileInfo(voice).size();
    const struct {
        const char *name;
        qint64 bytes, sourceSize;
        bool decoded;
    } cases[] = {
        {"44 bytes: a header without samples", 44, voiceSize, true},
        {"45 bytes from this voice", 45, voiceSize, false},
        {"made from a voice of another size (a reused file id)", 45, voiceSize + 1, true},
    };
    // The cases run in order on the same paths, each overwriting the cache. 44 bytes is a WAV
    // header with no data, so it is decoded again. 45 bytes with the voice's own size is reused
    // untouched. A side file naming another size is decoded again.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        plantCache(c.bytes, c.sourceSize);
        log.clear();
        const VoiceWavResult r = run();
        EXPECT_EQ(r.wavPath, wav);
        EXPECT_EQ(r.decoded, c.decoded);
        // A real decode of 10 packets gives far more than 45 bytes, so the size tells a fresh
        // decode from a planted file.
        EXPECT_EQ(QFileInfo(wav).size() > 45, c.decoded);
        EXPECT_EQ(log.contains(QStringLiteral("voice: decoding opus->wav file_id=7")), c.decoded);
    }
    // A decoded WAV is used from then on.
    log.clear();
    // The last case decoded, so the next call reuses that WAV without logging anything.
    EXPECT_FALSE(run().decoded);
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(VoiceWavCache, FailedDecodeLeavesNothing) {
    QFile f(voice);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("OggS and then nothing that makes sense");
    f.close();
    const VoiceWavResult r = run();
    EXPECT_TRUE(r.wavPath.isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("voice: decode failed: opus: truncated ogg segment table")))
        << log.join('|').toStdString();
    EXPECT_EQ(QDir(QFileInfo(wav).path()).entryList(QDir::Files), QStringList());
    // An empty files root gives no WAV path.
    EXPECT_TRUE(voice_wav_for(QString(), 7, voice, 0, [](const QString &) {}).wavPath.isEmpty());
}

// A voice of `packets` packets of the one byte `toc`, each standing for `samples` samples: the
// packet carries no audio, the decoder fills its length with silence.
bool writeEmptyPacketVoice(const QString &path, int packets, unsigned char toc, int samples) {
    // One-byte packets keep the file tiny while their stated sample counts add up to long audio.
    OggOpusWriter writer;
    std::string error;
    bool ok = writer.open(QFile::encodeName(path).toStdString(), 5, 48000, error) && writer.writeHeaders(error);
    for (int p = 0; ok && p < packets; ++p) ok = writer.addAudioPacket(&toc, 1, samples, error);
    ok = ok && writer.flushAudioPage(true, error);
    writer.close();
    return ok;
}

// The decoded size is bounded by what the message says (its duration, with a margin) and by
// what the file says (its size): a voice beyond either is refused with a clear line, leaves no
// WAV, and is not decoded at all when the bound comes first.
TEST_F(VoiceWavCache, DecodedSizeIsBoundedByTheMessageAndTheFile) {
    // The one-byte voice is refused even when the message agrees. 20000 * 2880 samples at 2 bytes
    // each is 115.2 MB, while a file of about 40 KB allows only (1 << 20) + 256 * 40000 bytes,
    // near 11.3 MB.
    const struct {
        const char *name;
        std::function<bool(const QString &)> make;
        int messageSeconds;
        qint64 samples;  // -1: refused
    } cases[] = {
        {"a normal voice of 10 s, the message says 10 s", [](const QString &p) { return writeVoice(p, 500); }, 10,
         500 * 960 - 312},
        {"a normal voice, the message says nothing", [](const QString &p) { return writeVoice(p, 500); }, 0,
         500 * 960 - 312},
        {"30 s, the message says 25 s: within the margin", [](const QString &p) { return writeVoice(p, 1500); }, 25,
         1500 * 960 - 312},
        {"30 s, the message says 10 s", [](const QString &p) { return writeVoice(p, 1500); }, 10, -1},
        // 20000 one-byte packets of 60 ms: 20 minutes of audio, 115 MB of PCM, in 40 KB.
        {"one-byte packets, the message agrees",
         [](const QString &p) { return writeEmptyPacketVoice(p, 20000, 0x18, 2880); }, 1200, -1},
        {"one-byte packets, the message says nothing",
         [](const QString &p) { return writeEmptyPacketVoice(p, 20000, 0x18, 2880); }, 0, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The files folder is removed before each case, so no WAV cached by the previous case is
        // reused.
        QDir(dir.filePath(QStringLiteral("files"))).removeRecursively();
        ASSERT_TRUE(c.make(voice));
        log.clear();
        const VoiceWavResult r = run(c.messageSeconds);
        EXPECT_EQ(r.tooLong, c.samples < 0);
        EXPECT_EQ(r.decoded, c.samples >= 0);
        if (c.samples < 0) {
            EXPECT_TRUE(r.wavPath.isEmpty());
            EXPECT_EQ(QDir(QFileInfo(wav).path()).entryList(QDir::Files), QStringList());
            EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const QString &line) {
                return line.startsWith(QStringLiteral("voice: decode failed: opus: decoded audio too long (over "));
            })) << log.join('|').toStdString();
        } else {
            ASSERT_EQ(r.wavPath, wav);
            // The size is a 44-byte header plus 2 bytes per sample. For example, the 500-packet
            // voice gives 480000 - 312 = 479688 samples, and 44 + 959376 = 959420 bytes.
            EXPECT_EQ(QFileInfo(wav).size(), 44 + 2 * c.samples);
        }
    }
}

TEST(VoiceDecodeLimits, FollowTheMessageAndTheFileSize) {
    // The sample cap is the message's seconds plus a margin: 10 s allows 15 s and 100 s allows 125
    // s. Zero, negative or 14400 seconds give kOggOpusMaxOutputSamples. The byte cap is 1 MiB plus
    // 256 per file byte, never above 0xFFFFFFFF - 36.
    const struct {
        int64_t fileBytes;
        int messageSeconds;
        int64_t maxSamples;
        uint64_t maxDataBytes;
    } cases[] = {
        {40000, 0, kOggOpusMaxOutputSamples, (1u << 20) + 256u * 40000},
        {40000, 10, 15 * 48000, (1u << 20) + 256u * 40000},
        {40000, 100, 125 * 48000, (1u << 20) + 256u * 40000},
        {0, -3, kOggOpusMaxOutputSamples, 1u << 20},
        {int64_t(1) << 40, 0, kOggOpusMaxOutputSamples, 0xFFFFFFFFull - 36},
        {40000, 7200 * 2, kOggOpusMaxOutputSamples, (1u << 20) + 256u * 40000},
    };
    for (const auto &c : cases) {
        const OggOpusLimits l = voice_decode_limits(c.fileBytes, c.messageSeconds);
        EXPECT_EQ(l.maxSamples, c.maxSamples) << c.fileBytes << " " << c.messageSeconds;
        EXPECT_EQ(l.maxDataBytes, c.maxDataBytes) << c.fileBytes << " " << c.messageSeconds;
    }
}

// The folder keeps the newest WAVs that fit in its budget beside the one just made; the others
// go with their side files.
TEST(VoiceWavFolder, OldestDecodedVoicesGoBeyondTheBudget) {
    // Four 100-byte WAVs, modified 10 s apart, with 1.wav the oldest. Budget 250 keeps 4.wav plus
    // the newest file that still fits, 3.wav, for 200 bytes. The kept file counts first and stays
    // even when it alone exceeds the budget. All four stay at budget 400, although WAVs and side
    // files total 412, so only WAV sizes are weighed.
    const struct {
        const char *name;
        qint64 budget;
        const char *keep;
        QStringList left;
    } cases[] = {
        {"all fit", 400, "4.wav", {"1.wav", "2.wav", "3.wav", "4.wav"}},
        {"two fit", 250, "4.wav", {"3.wav", "4.wav"}},
        {"the kept one is the oldest", 250, "1.wav", {"1.wav", "4.wav"}},
        {"the kept one alone is over the budget", 50, "2.wav", {"2.wav"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QDateTime now = QDateTime::currentDateTime();
        for (int i = 1; i <= 4; ++i) {
            for (const QString &name : {QStringLiteral("%1.wav").arg(i), QStringLiteral("%1.wav.src").arg(i)}) {
                QFile f(dir.filePath(name));
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(QByteArray(name.endsWith(QLatin1String(".src")) ? 3 : 100, 'x'));
                ASSERT_TRUE(f.flush());
                // Times run from now - 90 s for 1.wav to now - 60 s for 4.wav, giving the age
                // order. The flush comes first so that a later write does not replace the time set
                // here.
                ASSERT_TRUE(f.setFileTime(now.addSecs(-100 + i * 10), QFileDevice::FileModificationTime));
            }
        }
        const int removed = trim_voice_wav_folder(dir.path(), c.budget, dir.filePath(c.keep));
        // The return value counts only the WAVs removed.
        EXPECT_EQ(removed, 4 - c.left.size());
        QStringList left = QDir(dir.path()).entryList({QStringLiteral("*.wav")}, QDir::Files, QDir::Name);
        EXPECT_EQ(left, c.left);
        QStringList sides = QDir(dir.path()).entryList({QStringLiteral("*.src")}, QDir::Files, QDir::Name);
        // chop(4) strips ".src", leaving the name of the WAV each side file belongs to.
        for (QString &side : sides) side.chop(4);
        EXPECT_EQ(sides, c.left) << "a WAV's side file goes with it";
    }
}

TEST(VoicePaths, OggExtensionsAreDecoded) {
    // The match ignores case and needs a dotted extension at the very end, so "ogg" alone and
    // "a.ogg.part" are not decoded.
    for (const char *path : {"a.ogg", "a.OGG", "b.oga", "c.Opus"}) EXPECT_TRUE(voice_path_needs_decoding(path)) << path;
    for (const char *path : {"a.wav", "a.mp3", "ogg", "a.ogg.part"})
        EXPECT_FALSE(voice_path_needs_decoding(path)) << path;
}

}  // namespace
