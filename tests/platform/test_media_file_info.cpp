// The media file inspector: lengths and picture sizes from WAV and MP4
// headers, and a clear verdict for files that are missing, of another kind
// or broken.

#include <corvid/platform/media_file_info.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "media_test_support.h"

using corvid::platform::inspectMediaFile;
using corvid::platform::MediaFileError;
using corvid::platform::MediaFileInfo;
using namespace media_test;

namespace {

struct FileCase {
    const char* name;
    QByteArray bytes;
    MediaFileError error;
    quint32 durationMs;
    QSize size;
};

QByteArray truncated(const QByteArray& b, int keep) { return b.left(keep); }

TEST(MediaFileInfo, HeadersGiveLengthSizeOrAClearError) {
    // The offsets patched below follow the canonical 44-byte WAV header: 40 is the data chunk's
    // length field, 24 the sample rate and 20 the format tag.
    QByteArray wavHeaderLies = makeWav(8000, 1, 16, 1000);
    // The header claims 10 s of samples; only 1 s is in the file.
    wavHeaderLies.replace(40, 4, le32(8000 * 2 * 10));
    // A length field of all ones, as a writer leaves it when it never patches the header; the
    // expected 500 ms shows the length comes from the bytes actually in the file.
    QByteArray wavUnpatched = makeWav(8000, 1, 16, 500);
    wavUnpatched.replace(40, 4, le32(0xFFFFFFFFu));
    // A zero sample rate gives no way to turn bytes into time, so the case expects Corrupt.
    QByteArray wavZeroRate = makeWav(8000, 1, 16, 100);
    wavZeroRate.replace(24, 4, le32(0));
    // Format tag 2 marks a non-PCM encoding, which the inspector must call Unsupported rather than
    // Corrupt.
    QByteArray wavAdpcm = makeWav(8000, 1, 16, 100);
    wavAdpcm.replace(20, 2, le16(2));
    // A zero timescale leaves the duration's units with no length in milliseconds, so the case
    // expects Corrupt.
    QByteArray mp4ZeroScale = makeMp4(0, 1000, 320, 240);
    QByteArray mp4BadBox = makeMp4(1000, 1000, 320, 240);
    mp4BadBox.replace(0, 4, be32(0x7fffffff));  // ftyp claims more than the file holds

    // MP4 lengths are duration over timescale in milliseconds: 3000 / 600 is 5000 ms, (90000 * 61
    // + 45000) / 90000 is 61.5 s, and 1234 / 1000 keeps its 234 ms fraction. Truncating to 30
    // bytes cuts the fmt body short, while 36 bytes ends right where the data chunk would start.
    const std::vector<FileCase> cases = {
        {"wav mono 16-bit 48 kHz", makeWav(48000, 1, 16, 1500), MediaFileError::None, 1500, {}},
        {"wav stereo 8-bit", makeWav(22050, 2, 8, 200), MediaFileError::None, 200, {}},
        {"wav with a chunk before data", makeWav(16000, 1, 16, 700, true), MediaFileError::None, 700, {}},
        {"wav header longer than the file", wavHeaderLies, MediaFileError::None, 1000, {}},
        {"wav never patched", wavUnpatched, MediaFileError::None, 500, {}},
        {"wav cut inside fmt", truncated(makeWav(8000, 1, 16, 100), 30), MediaFileError::Corrupt, 0, {}},
        {"wav without data chunk", truncated(makeWav(8000, 1, 16, 100), 36), MediaFileError::Corrupt, 0, {}},
        {"wav with zero rate", wavZeroRate, MediaFileError::Corrupt, 0, {}},
        {"wav compressed", wavAdpcm, MediaFileError::Unsupported, 0, {}},
        {"mp4 version 0 header", makeMp4(600, 3000, 480, 480), MediaFileError::None, 5000, {480, 480}},
        {"mp4 version 1 header",
         makeMp4(90000, 90000ull * 61 + 45000, 1280, 720, 64, 1),
         MediaFileError::None,
         61500,
         {1280, 720}},
        {"mp4 fraction of a second", makeMp4(1000, 1234, 2, 2), MediaFileError::None, 1234, {2, 2}},
        {"mp4 zero timescale", mp4ZeroScale, MediaFileError::Corrupt, 0, {}},
        {"mp4 impossible box size", mp4BadBox, MediaFileError::Corrupt, 0, {}},
        {"mp4 without moov", box("ftyp", "isom") + box("mdat", "xx"), MediaFileError::Corrupt, 0, {}},
        {"ogg file", QByteArray("OggS") + QByteArray(60, '\0'), MediaFileError::Unsupported, 0, {}},
        {"empty file", QByteArray(), MediaFileError::Unsupported, 0, {}},
        {"text", QByteArray("hello, this is not a movie"), MediaFileError::Unsupported, 0, {}},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case reuses one file name and overwrites it, so no case can see an earlier case's
        // bytes.
        const QString path = dir.filePath("f");
        ASSERT_TRUE(writeFile(path, c.bytes));
        MediaFileInfo info;
        EXPECT_EQ(inspectMediaFile(path, &info), c.error);
        // The info fields are compared only on success; what they hold after a failure is not
        // checked.
        if (c.error == MediaFileError::None) {
            EXPECT_EQ(info.durationMs, c.durationMs);
            EXPECT_EQ(info.videoSize, c.size);
        }
    }
}

// Missing covers a path that does not exist, a directory and an empty path, while Unreadable is
// kept for a file that exists but cannot be opened.
TEST(MediaFileInfo, MissingAndUnreadableFilesAreToldApart) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    MediaFileInfo info;
    EXPECT_EQ(inspectMediaFile(dir.filePath("nope.wav"), &info), MediaFileError::Missing);
    EXPECT_EQ(inspectMediaFile(dir.path(), &info), MediaFileError::Missing);
    EXPECT_EQ(inspectMediaFile(QString(), &info), MediaFileError::Missing);
    const QString locked = dir.filePath("locked.wav");
    ASSERT_TRUE(writeFile(locked, makeWav(8000, 1, 16, 100)));
    // Clears every permission bit; if the probe can still open the file, as a superuser can, the
    // test is skipped rather than failing.
    QFile::setPermissions(locked, QFileDevice::Permissions());
    QFile probe(locked);
    if (probe.open(QIODevice::ReadOnly)) GTEST_SKIP() << "running with rights that read any file";
    EXPECT_EQ(inspectMediaFile(locked, &info), MediaFileError::Unreadable);
}

TEST(MediaFileInfo, WavSampleLayoutIsReported) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("v.wav");
    ASSERT_TRUE(writeFile(path, makeWav(48000, 2, 16, 100, true)));
    MediaFileInfo info;
    ASSERT_EQ(inspectMediaFile(path, &info), MediaFileError::None);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.sampleRate, 48000);
    EXPECT_EQ(info.bitsPerSample, 16);
    // 100 ms at 48000 Hz is 4800 frames of two 2-byte channels, which gives 19200 bytes.
    EXPECT_EQ(info.dataSize, 48000 / 10 * 4);
    // The samples start right after the data chunk's header, past the extra chunk.
    EXPECT_EQ(info.dataOffset, 12 + 24 + 14 + 8);
}

}  // namespace
