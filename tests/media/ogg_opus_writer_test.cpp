/*
 * Tests the Ogg Opus page writer and the Ogg CRC by writing real files and parsing them back with
 * libogg. The fixture opens each file with serial 0xC0FFEE01 at a 16 kHz capture rate and writes
 * the two header pages. Tests then add packets, flush the last page as end of stream and close.
 * The tests check lacing, how packets split over pages, granules, sequence numbers and checksums.
 * The standalone tests use the order open, writeHeaders, addAudioPacket, flushAudioPage, close,
 * and cover an unopened writer, an unopenable path, a full device, reopening, and the mode of a
 * leftover file.
 */
#include "media/ogg_crc.h"
#include "media/ogg_opus_writer.h"
#include "ogg_reader.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <string>
#include <vector>

namespace {

// The top byte is widened to uint32_t before the 24-bit shift, so a byte of 0x80 or more does not
// shift into the sign bit of an int.
uint32_t le32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Gives deterministic bytes that change with the seed, so a packet landing on the wrong page or
// out of order fails the byte comparison; for example, seed 1 starts 7, 38, 69.
std::vector<unsigned char> packetOf(size_t len, unsigned seed) {
    std::vector<unsigned char> p(len);
    for (size_t i = 0; i < len; ++i) p[i] = static_cast<unsigned char>((i * 31 + seed * 7) & 0xFF);
    return p;
}

// Both header pages are already written, so audio pages in every test using this fixture start at
// page sequence 2.
class OggWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        path = dir.file("voice.ogg");
        std::string err;
        ASSERT_TRUE(writer.open(path, 0xC0FFEE01u, 16000, err)) << err;
        ASSERT_TRUE(writer.writeHeaders(err)) << err;
    }
    TempDir dir;
    std::string path;
    OggOpusWriter writer;
};

}  // namespace

TEST(OggCrc, MatchesTheCatalogueCheckValueAndIsZeroForEmptyInput) {
    // CRC-32 0x04C11DB7 with init 0 and no final XOR is the complement of the
    // catalogued CRC-32/POSIX check value 0x765E7680.
    EXPECT_EQ(ogg_crc("123456789", 9), 0x89A1897Fu);
    // With init 0 and no input bits the register stays 0.
    EXPECT_EQ(ogg_crc("", 0), 0u);
    // A negative length and a null pointer are both treated as no input.
    EXPECT_EQ(ogg_crc("abc", -1), 0u);
    EXPECT_EQ(ogg_crc(nullptr, 5), 0u);
    EXPECT_NE(ogg_crc("\x01", 1), ogg_crc("\x02", 1));
}

TEST_F(OggWriterTest, HeaderPagesAreByteExact) {
    writer.close();
    const auto bytes = readFileBytes(path);
    // The OpusHead page is 27 header bytes, 1 lacing byte and 19 payload bytes (47). The OpusTags
    // page is 27 + 1 + 22 (50), where 22 = 8 magic + 4 vendor length + 6 vendor + 4 comment count.
    ASSERT_EQ(bytes.size(), 47u + 50u);

    const unsigned char* head = bytes.data();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(head), 4), "OggS");
    EXPECT_EQ(head[4], 0);
    EXPECT_EQ(head[5], 2);                                    // beginning of stream
    for (int i = 6; i < 14; ++i) EXPECT_EQ(head[i], 0) << i;  // granule 0
    EXPECT_EQ(le32(head + 14), 0xC0FFEE01u);
    // Bytes 18 to 21 hold the page sequence number, which is 0 for the first page.
    EXPECT_EQ(le32(head + 18), 0u);
    EXPECT_EQ(head[26], 1);
    EXPECT_EQ(head[27], 19);
    const unsigned char* opusHead = head + 28;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(opusHead), 8), "OpusHead");
    EXPECT_EQ(opusHead[8], 1);  // version
    EXPECT_EQ(opusHead[9], 1);  // mono
    EXPECT_EQ(opusHead[10] | opusHead[11] << 8, 312);
    EXPECT_EQ(le32(opusHead + 12), 16000u);  // the capture rate
    // Output gain is 0 and channel mapping family is 0.
    EXPECT_EQ(opusHead[16] | opusHead[17] << 8, 0);
    EXPECT_EQ(opusHead[18], 0);

    const unsigned char* tagsPage = bytes.data() + 47;
    EXPECT_EQ(tagsPage[5], 0);
    EXPECT_EQ(le32(tagsPage + 18), 1u);
    EXPECT_EQ(tagsPage[26], 1);
    EXPECT_EQ(tagsPage[27], 22);
    const unsigned char* tags = tagsPage + 28;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(tags), 8), "OpusTags");
    EXPECT_EQ(le32(tags + 8), 6u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(tags + 12), 6), "corvid");
    EXPECT_EQ(le32(tags + 18), 0u);

    // Checksums: libogg drops any page whose checksum does not match.
    const ReadStream read = readWithLibogg(bytes);
    // Only pages whose CRC matches reach the reader, so two parsed pages also prove both
    // checksums.
    EXPECT_TRUE(read.framingOk);
    ASSERT_EQ(read.pages.size(), 2u);
    EXPECT_EQ(read.pages[0].packets.size(), 1u);
    EXPECT_EQ(read.pages[1].packets.size(), 1u);
}

struct LacingCase {
    int length;
    std::vector<unsigned char> lacing;
};
void PrintTo(const LacingCase& c, std::ostream* os) { *os << c.length << " bytes"; }

class OggLacingTest : public OggWriterTest, public ::testing::WithParamInterface<LacingCase> {};

// A length that is a multiple of 255 needs a trailing 0 lacing value to end the packet; for
// example, 1276 = 5 × 255 + 1 gives five 255s and a 1.
TEST_P(OggLacingTest, PacketLengthGivesLacingValues) {
    const LacingCase& c = GetParam();
    const auto packet = packetOf(static_cast<size_t>(c.length), 1);
    std::string err;
    ASSERT_TRUE(writer.addAudioPacket(packet.data(), c.length, 960, err)) << err;
    ASSERT_TRUE(writer.flushAudioPage(true, err)) << err;
    writer.close();

    const ReadStream read = readWithLibogg(readFileBytes(path));
    EXPECT_TRUE(read.framingOk);
    // The file holds the two header pages plus exactly one audio page.
    ASSERT_EQ(read.pages.size(), 3u);
    EXPECT_EQ(read.pages[2].lacing, c.lacing);
    ASSERT_EQ(read.pages[2].packets.size(), 1u);
    EXPECT_EQ(read.pages[2].packets[0], packet);
}

INSTANTIATE_TEST_SUITE_P(Lengths, OggLacingTest,
                         ::testing::Values(LacingCase{1, {1}}, LacingCase{254, {254}}, LacingCase{255, {255, 0}},
                                           LacingCase{256, {255, 1}}, LacingCase{510, {255, 255, 0}},
                                           LacingCase{1276, {255, 255, 255, 255, 255, 1}}));

// A run of packets and the pages they must land on.
struct PagingCase {
    const char* name;
    std::vector<std::pair<int, int>> runs;  // (count, packet length)
    std::vector<size_t> packetsPerPage;     // audio pages only
};
void PrintTo(const PagingCase& c, std::ostream* os) { *os << c.name; }

class OggPagingTest : public OggWriterTest, public ::testing::WithParamInterface<PagingCase> {};

// Each case's packets are sent, then one final flush is made, and the pages are compared with the
// expected packets-per-page list.
TEST_P(OggPagingTest, PacketsFillPagesUpToTheLimits) {
    const PagingCase& c = GetParam();
    std::vector<std::vector<unsigned char>> sent;
    std::string err;
    for (const auto& run : c.runs) {
        for (int i = 0; i < run.first; ++i) {
            sent.push_back(packetOf(static_cast<size_t>(run.second), static_cast<unsigned>(sent.size())));
            ASSERT_TRUE(writer.addAudioPacket(sent.back().data(), run.second, 960, err)) << err;
        }
    }
    ASSERT_TRUE(writer.flushAudioPage(true, err)) << err;
    writer.close();

    const ReadStream read = readWithLibogg(readFileBytes(path));
    EXPECT_TRUE(read.framingOk);
    ASSERT_EQ(read.pages.size(), 2 + c.packetsPerPage.size());

    size_t packetIndex = 0;
    for (size_t i = 0; i < read.pages.size(); ++i) {
        const ReadPage& page = read.pages[i];
        // Sequence numbers run from 0 with no gaps across header and audio pages.
        EXPECT_EQ(page.sequence, static_cast<long>(i));
        EXPECT_EQ(page.serial, 0xC0FFEE01u);
        if (i < 2) continue;
        const bool last = i + 1 == read.pages.size();
        // 4 is the end-of-stream flag; only the flushed final page carries it.
        EXPECT_EQ(page.headerType, last ? 4 : 0) << "page " << i;
        EXPECT_LE(page.lacing.size(), 255u);
        ASSERT_EQ(page.packets.size(), c.packetsPerPage[i - 2]) << "page " << i;
        for (const auto& packet : page.packets) EXPECT_EQ(packet, sent[packetIndex++]) << "packet " << packetIndex;
        // Granule: all 48 kHz samples completed on this page and before it.
        EXPECT_EQ(page.granule, static_cast<int64_t>(960 * packetIndex)) << "page " << i;
    }
    EXPECT_EQ(packetIndex, sent.size());
    // totalSamples reads 0 once the writer is closed.
    EXPECT_EQ(writer.totalSamples(), 0);  // closed
}

// Cases follow from a 4096-byte body limit and a 255-value lacing table. A 3856-byte packet needs
// 16 values (15 × 255 + 31), so 240 + 16 would exceed 255 and it moves on. The 65024-byte packet
// (254 × 255 + 254) fills exactly 255 values. For 73-byte packets, 56 × 73 = 4088 fits and 57 × 73
// = 4161 does not, so 500 packets make eight pages of 56 and one of 52.
INSTANTIATE_TEST_SUITE_P(
    Limits, OggPagingTest,
    ::testing::Values(PagingCase{"TwentySmallPacketsOnePage", {{20, 50}}, {20}},
                      PagingCase{"LacingValues241Fit", {{241, 1}}, {241}},
                      PagingCase{"Lacing241ForcesNextPage", {{242, 1}}, {241, 1}},
                      PagingCase{"BodyExactly4096", {{4, 1024}}, {4}},
                      PagingCase{"Body4097StartsNewPage", {{3, 1365}, {1, 2}}, {3, 1}},
                      PagingCase{"OversizedPacketAlone", {{1, 5000}, {1, 10}}, {1, 1}},
                      PagingCase{"LacingCountNeverOverflows", {{240, 1}, {1, 3856}}, {240, 1}},
                      PagingCase{"LargestPacketOnOnePage", {{1, 65024}}, {1}},
                      PagingCase{"ManyPagesOfSpeechSizedPackets", {{500, 73}}, {56, 56, 56, 56, 56, 56, 56, 56, 52}}),
    [](const auto& info) { return std::string(info.param.name); });

// A zero length, zero samples or null data each return true without queuing anything.
TEST_F(OggWriterTest, IgnoredPacketsAndEmptyFlushWriteNothing) {
    const auto packet = packetOf(10, 0);
    std::string err;
    EXPECT_TRUE(writer.addAudioPacket(packet.data(), 0, 960, err));
    EXPECT_TRUE(writer.addAudioPacket(packet.data(), 10, 0, err));
    EXPECT_TRUE(writer.addAudioPacket(nullptr, 10, 960, err));
    EXPECT_EQ(writer.pendingLacingValues(), 0u);
    EXPECT_TRUE(writer.flushAudioPage(true, err));
    writer.close();
    // No audio: the file ends after the OpusTags page, with no end-of-stream page.
    EXPECT_EQ(readFileBytes(path).size(), 97u);
}

// 65025 = 255 × 255 needs 255 values of 255 plus a terminating 0, which is 256 lacing values and
// one more than a page allows.
TEST_F(OggWriterTest, PacketNeedingMoreThan255LacingValuesIsRefused) {
    const auto packet = packetOf(65025, 0);
    std::string err;
    EXPECT_FALSE(writer.addAudioPacket(packet.data(), 65025, 960, err));
    EXPECT_EQ(err, "ogg: packet too large");
    EXPECT_EQ(writer.totalSamples(), 0);
}

TEST(OggWriter, ClosedWriterReportsNotOpened) {
    OggOpusWriter writer;
    std::string err;
    EXPECT_FALSE(writer.writeHeaders(err));
    EXPECT_EQ(err, "ogg: not opened");
    const unsigned char b = 1;
    EXPECT_FALSE(writer.addAudioPacket(&b, 1, 960, err));
    EXPECT_EQ(err, "ogg: not opened");
}

TEST(OggWriter, UnopenableOutputIsReported) {
    TempDir dir;
    OggOpusWriter writer;
    std::string err;
    EXPECT_FALSE(writer.open(dir.file("missing-folder/voice.ogg"), 1, 48000, err));
    EXPECT_EQ(err, "ogg: cannot open output");
    EXPECT_FALSE(writer.isOpen());
}

// A file left behind with mode 0644 is truncated to empty and its mode becomes 0600 on open.
TEST(OggWriter, OutputLeftByAnEarlierRunBecomesPrivate) {
    TempDir dir;
    const std::string path = dir.file("voice.ogg.part");
    { std::ofstream(path) << "old"; }
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    OggOpusWriter writer;
    std::string err;
    ASSERT_TRUE(writer.open(path, 1, 48000, err)) << err;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 0);
}

// Every write to /dev/full fails, so the header page fails, but its sequence number is still used.
TEST(OggWriter, FullDiskFailsTheWriteAndKeepsThePendingPage) {
    OggOpusWriter writer;
    std::string err;
    ASSERT_TRUE(writer.open("/dev/full", 7, 48000, err)) << err;
    EXPECT_FALSE(writer.writeHeaders(err));
    EXPECT_EQ(err, "ogg: write failed");
    EXPECT_EQ(writer.nextPageSequence(), 1u);  // the failed page used its number

    // An audio page that cannot be written keeps its packets and refuses the next.
    ASSERT_TRUE(writer.open("/dev/full", 7, 48000, err)) << err;
    const auto packet = packetOf(3000, 0);
    ASSERT_TRUE(writer.addAudioPacket(packet.data(), 3000, 960, err)) << err;
    // Adding 3000 more bytes would pass the 4096-byte body limit, so the writer must first write
    // the pending page, which fails. The pending page keeps its 3000 bytes and 960 samples, and
    // the refused packet is not counted.
    EXPECT_FALSE(writer.addAudioPacket(packet.data(), 3000, 960, err));
    EXPECT_EQ(err, "ogg: write failed");
    EXPECT_EQ(writer.pendingBodyBytes(), 3000u);
    EXPECT_EQ(writer.totalSamples(), 960);
    EXPECT_FALSE(writer.flushAudioPage(true, err));
    EXPECT_EQ(err, "ogg: write failed");
}

// Reopening discards the pending packet from a.ogg, so b.ogg's single audio page has a granule of
// 960, not 1920, and carries the new serial.
TEST(OggWriter, ReopeningStartsAFreshStream) {
    TempDir dir;
    OggOpusWriter writer;
    std::string err;
    ASSERT_TRUE(writer.open(dir.file("a.ogg"), 1, 48000, err));
    ASSERT_TRUE(writer.writeHeaders(err));
    const auto packet = packetOf(40, 0);
    ASSERT_TRUE(writer.addAudioPacket(packet.data(), 40, 960, err));
    ASSERT_TRUE(writer.open(dir.file("b.ogg"), 2, 48000, err));
    EXPECT_EQ(writer.nextPageSequence(), 0u);
    EXPECT_EQ(writer.totalSamples(), 0);
    EXPECT_EQ(writer.pendingLacingValues(), 0u);
    ASSERT_TRUE(writer.writeHeaders(err));
    ASSERT_TRUE(writer.addAudioPacket(packet.data(), 40, 960, err));
    ASSERT_TRUE(writer.flushAudioPage(true, err));
    writer.close();
    const ReadStream b = readWithLibogg(readFileBytes(dir.file("b.ogg")));
    EXPECT_TRUE(b.framingOk);
    ASSERT_EQ(b.pages.size(), 3u);
    EXPECT_EQ(b.pages[2].granule, 960);
    EXPECT_EQ(b.pages[2].serial, 2u);
}
