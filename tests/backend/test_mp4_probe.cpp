// The video-note probe over MP4 files written box by box: picture side, rounded
// duration, fallbacks to the movie header, and the malformed files that must fail.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <fstream>

#include "mp4_probe.h"
#include "support/mp4_writer.h"
#include "support/temp_dir.h"

namespace {

using namespace mp4w;

// Hands an in-memory file to mp4_probe_source through a read callback, so each table case needs no
// file on disk. The callback answers false for any read that would go past the last byte.
bool probe_bytes(const Bytes& file, std::int32_t& duration, std::int32_t& length) {
    return mp4_probe_source(
        file.size(),
        [&](std::uint64_t off, unsigned char* out, std::size_t n) {
            // Checking off first keeps file.size() - off from wrapping. For example, off = 10 on
            // an 8-byte file fails here before any subtraction. A read that ends exactly at the
            // last byte (off + n == size) still passes.
            if (off > file.size() || n > file.size() - off) return false;
            std::memcpy(out, file.data() + off, n);
            return true;
        },
        duration, length);
}

// Duration is expected in whole seconds, rounded half up: 60499/1000 gives 60 and 60500/1000 gives
// 61. 172797/2 = 86398.5 rounds to 86399, but 172799/2 = 86399.5 rounds to 86400, a full day,
// which yields 0. Length is expected to be the smaller side (320x240 gives 240), while 720x1280
// expects 360. With timescale 600 and duration 6000 from the movie header, the result is 10. mdhd
// 90000/900000 gives 10.
TEST(Mp4Probe, TableOfFiles) {
    // The moov payload is one byte over kMp4MaxMoovPayload, so it must be refused on size alone.
    const Bytes moov_too_big = box("ftyp", "isom") + box("moov", Bytes(kMp4MaxMoovPayload + 1, '\0'));
    struct Case {
        const char* name;
        Bytes file;
        bool ok;
        std::int32_t duration, length;
    } cases[] = {
        {"320x240", movie({trak("vide", 320, 240, 1000, 5000)}), true, 5, 240},
        {"720x1280 capped", movie({trak("vide", 720, 1280, 1000, 5000)}), true, 5, 360},
        {"60499 ms rounds down", movie({trak("vide", 240, 240, 1000, 60499)}), true, 60, 240},
        {"60500 ms rounds up", movie({trak("vide", 240, 240, 1000, 60500)}), true, 61, 240},
        {"a day or more gives 0", movie({trak("vide", 240, 240, 2, 172799)}), true, 0, 240},
        {"just under a day", movie({trak("vide", 240, 240, 2, 172797)}), true, 86399, 240},
        {"track timescale 0 takes the movie's", movie({trak("vide", 240, 240, 0, 9)}, 600, 6000), true, 10, 240},
        {"no duration anywhere", movie({trak("vide", 240, 240, 0, 0)}, 1000, 0), true, 0, 240},
        {"huge duration does not wrap",
         movie({box("trak", tkhd(240, 240) + box("mdia", mdhd(4000000000u, ~0ull, 1) + hdlr("vide")))}), true, 0, 240},
        {"first video track wins",
         movie({trak("soun", 0, 0, 48000, 48000), trak("vide", 200, 200, 1000, 3000),
                trak("vide", 640, 640, 1000, 9000)}),
         true, 3, 200},
        {"version 1 headers",
         movie({box("trak", tkhd(300, 400, 1) + box("mdia", mdhd(90000, 900000, 1) + hdlr("vide")))}), true, 10, 300},
        {"64-bit box sizes",
         box("ftyp", "isom") + large_box("moov", mvhd(1000, 0) + trak("vide", 100, 100, 1000, 2000)), true, 2, 100},
        {"last box of size 0 runs to the end",
         box("ftyp", "isom") + box("moov", mvhd(1000, 0) + trak("vide", 100, 100, 1000, 4000), 0), true, 4, 100},
        {"first box of size 0 swallows the file",
         box("ftyp", "isom", 0) + box("moov", mvhd(1000, 0) + trak("vide", 100, 100, 1000, 4000)), false, 0, 0},
        {"no moov", box("ftyp", "isom") + box("mdat", "xxxx"), false, 0, 0},
        {"moov above 8 MiB", moov_too_big, false, 0, 0},
        {"empty moov", box("ftyp", "isom") + box("moov", ""), false, 0, 0},
        {"audio only", movie({trak("soun", 0, 0, 48000, 48000)}), false, 0, 0},
        {"tkhd of 83 bytes", movie({box("trak", tkhd(240, 240, 0, 83) + box("mdia", mdhd(1000, 1000) + hdlr("vide")))}),
         false, 0, 0},
        {"box larger than the file", box("ftyp", "isom") + box("moov", mvhd(1000, 0), 1u << 30), false, 0, 0},
        {"64-bit size near 2^64", box("ftyp", "isom") + be32(1) + Bytes("moov", 4) + be64(~0ull - 3) + Bytes(16, '\0'),
         false, 0, 0},
        {"moov child larger than moov", box("ftyp", "isom") + box("moov", box("trak", "", 100000)), false, 0, 0},
        {"moov child of size 1 without room", box("ftyp", "isom") + box("moov", be32(1) + Bytes("trak", 4)), false, 0,
         0},
        {"broken box inside a track keeps what was read",
         movie({box("trak",
                    tkhd(128, 128) + box("mdia", mdhd(1000, 7000) + hdlr("vide")) + be32(999) + Bytes("junk", 4))}),
         true, 7, 128},
        {"empty file", "", false, 0, 0},
    };
    for (const auto& c : cases) {
        // The -7 sentinels are checked only when the probe succeeds, so failing cases may leave
        // any values in the outputs.
        std::int32_t duration = -7, length = -7;
        EXPECT_EQ(probe_bytes(c.file, duration, length), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(duration, c.duration) << c.name;
            EXPECT_EQ(length, c.length) << c.name;
        }
    }
}

// mvhd and mdhd must accept and reject the same payloads. Version 0 needs 20 bytes: 4 of version
// and flags, two 32-bit times, a 32-bit timescale and a 32-bit duration. Version 1 needs 32 bytes,
// with 64-bit times and duration. A 19-byte payload, version 2 and a 3-byte payload all fail.
// Timescale 0 also fails, but the parser still leaves 1200 in the duration output.
TEST(Mp4Probe, HeaderParsersShareOneRule) {
    struct Case {
        Bytes payload;
        bool ok;
        std::uint32_t timescale;
        std::uint64_t duration;
    } cases[] = {
        {Bytes(4, '\0') + be32(0) + be32(0) + be32(600) + be32(1200), true, 600, 1200},
        {Bytes(4, '\0') + be32(0) + be32(0) + be32(600) + Bytes(3, '\0'), false, 0, 0},  // 19 bytes
        {Bytes(4, '\0') + be32(0) + be32(0) + be32(0) + be32(1200), false, 0, 1200},     // timescale 0
        {Bytes(1, '\1') + Bytes(3, '\0') + be64(0) + be64(0) + be32(90000) + be64(1ull << 40), true, 90000, 1ull << 40},
        {Bytes(1, '\2') + Bytes(40, '\0'), false, 0, 0},
        {Bytes(3, '\0'), false, 0, 0},
    };
    for (const auto& c : cases) {
        // The sentinel 9 shows that the parser writes both outputs even when it fails: they come
        // back as 0, or as the parsed values.
        std::uint32_t ts = 9;
        std::uint64_t dur = 9;
        const auto* p = reinterpret_cast<const unsigned char*>(c.payload.data());
        EXPECT_EQ(mp4_parse_mvhd(p, c.payload.size(), ts, dur), c.ok);
        EXPECT_EQ(ts, c.timescale);
        EXPECT_EQ(dur, c.duration);
        // Only the result of mdhd is compared. Its outputs start from whatever mvhd left behind.
        EXPECT_EQ(mp4_parse_mdhd(p, c.payload.size(), ts, dur), c.ok);
    }
}

TEST(Mp4Probe, ReadsRealFilesAndRefusesOthers) {
    TempDir dir;
    const std::string path = dir.file("note.mp4");
    {
        // The inner block closes the stream, so the bytes are flushed to disk before the probe
        // opens the file.
        std::ofstream out(path, std::ios::binary);
        out << movie({trak("vide", 240, 240, 1000, 12400)});
    }
    std::int32_t duration = 0, length = 0;
    // 12400 ms at timescale 1000 is 12.4 s, which rounds to 12.
    EXPECT_TRUE(mp4_probe_video_note(path, duration, length));
    EXPECT_EQ(duration, 12);
    EXPECT_EQ(length, 240);
    // A directory path and a path that does not exist must both be refused.
    EXPECT_FALSE(mp4_probe_video_note(dir.path(), duration, length));  // a folder
    EXPECT_FALSE(mp4_probe_video_note(dir.file("missing.mp4"), duration, length));
}

}  // namespace
