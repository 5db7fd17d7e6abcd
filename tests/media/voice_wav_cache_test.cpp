// The decoded-voice cache: which cached WAV may be played as it is and which is decoded again,
// and what a failed decode leaves behind.
#include "media/audio_libraries.h"
#include "media/ogg_opus_writer.h"
#include "voice_video/voice_wav_cache.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <cmath>
#include <vector>

namespace {

// A real Ogg Opus voice of `packets` 20 ms packets.
bool writeVoice(const QString &path, int packets) {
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
        for (int i = 0; i < 960; ++i) pcm[size_t(i)] = opus_int16(6000 * std::sin((p * 960 + i) * 0.05));
        unsigned char out[1500];
        const int n = api->opus_encode(enc, pcm.data(), 960, out, sizeof out);
        ok = n > 0 && writer.addAudioPacket(out, n, 960, error);
    }
    ok = ok && writer.flushAudioPage(true, error);
    writer.close();
    api->opus_encoder_destroy(enc);
    return ok;
}

class VoiceWavCache : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        voice = dir.filePath(QStringLiteral("voice_7.oga"));
        ASSERT_TRUE(writeVoice(voice, 10));
        wav = dir.filePath(QStringLiteral("files/voice-wav/7.wav"));
    }
    VoiceWavResult run() {
        return voice_wav_for(dir.filePath(QStringLiteral("files")), 7, voice,
                             [this](const QString &line) { log << line; });
    }
    // A cached WAV of `bytes` bytes, made (as its side file says) from a voice of sourceSize.
    void plantCache(qint64 bytes, qint64 sourceSize) {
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
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        plantCache(c.bytes, c.sourceSize);
        log.clear();
        const VoiceWavResult r = run();
        EXPECT_EQ(r.wavPath, wav);
        EXPECT_EQ(r.decoded, c.decoded);
        EXPECT_EQ(QFileInfo(wav).size() > 45, c.decoded);
        EXPECT_EQ(log.contains(QStringLiteral("voice: decoding opus->wav file_id=7")), c.decoded);
    }
    // A decoded WAV is used from then on.
    log.clear();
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
    EXPECT_TRUE(voice_wav_for(QString(), 7, voice, [](const QString &) {}).wavPath.isEmpty());
}

TEST(VoicePaths, OggExtensionsAreDecoded) {
    for (const char *path : {"a.ogg", "a.OGG", "b.oga", "c.Opus"}) EXPECT_TRUE(voice_path_needs_decoding(path)) << path;
    for (const char *path : {"a.wav", "a.mp3", "ogg", "a.ogg.part"})
        EXPECT_FALSE(voice_path_needs_decoding(path)) << path;
}

}  // namespace
