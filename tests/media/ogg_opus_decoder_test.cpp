// Ogg Opus voice files to WAV: streams built page by page here (real Opus packets from the
// system's libopus) go through the decoder; the WAV's header and sample count, and the
// decoder's texts for cut, foreign and crafted input. A decoder that fails leaves no file.
#include "media/ogg_opus_decoder.h"
#include "media/ogg_opus_writer.h"
#include "audio_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace {

struct Page {
    std::vector<uint8_t> lacing;
    std::string body;
    int64_t granule = 0;
};

// One Ogg stream as bytes; CRCs are left 0 (the decoder does not read them).
struct Stream {
    std::vector<Page> pages;

    // Appends a packet to the last page (a new page when there is none), laced per the rules.
    void packet(const std::string& data, bool newPage = false) {
        if (pages.empty() || newPage) pages.emplace_back();
        size_t left = data.size();
        for (;;) {
            const uint8_t v = uint8_t(std::min<size_t>(left, 255));
            pages.back().lacing.push_back(v);
            left -= v;
            if (v < 255) break;
        }
        pages.back().body += data;
    }

    std::string bytes() const {
        std::string out;
        for (const Page& p : pages) {
            std::string h(27, '\0');
            std::memcpy(&h[0], "OggS", 4);
            for (int i = 0; i < 8; ++i) h[size_t(6 + i)] = char(uint64_t(p.granule) >> (8 * i));
            h[26] = char(p.lacing.size());
            out += h;
            out.append(p.lacing.begin(), p.lacing.end());
            out += p.body;
        }
        return out;
    }
};

std::string opusHead(int channels, int preSkip) {
    std::string h = "OpusHead";
    h += char(1);
    h += char(channels);
    h += char(preSkip & 0xFF);
    h += char(preSkip >> 8);
    h += std::string("\x80\xBB\x00\x00\x00\x00\x00", 7);
    return h;
}

class OggOpusDecoder : public ::testing::Test {
protected:
    void SetUp() override {
        api = ensure_opus_dyn_api_loaded();
        ASSERT_TRUE(api && api->hasEncoder()) << "libopus is needed";
        int err = 0;
        encoder = api->opus_encoder_create(48000, 1, OPUS_APPLICATION_VOIP, &err);
        ASSERT_EQ(err, 0);
    }
    void TearDown() override {
        if (encoder) api->opus_encoder_destroy(encoder);
    }

    // A 20 ms packet of a tone.
    std::string packet20ms(int index) {
        std::vector<opus_int16> pcm(960);
        for (int i = 0; i < 960; ++i) pcm[size_t(i)] = opus_int16(8000 * std::sin((index * 960 + i) * 0.0576));
        unsigned char out[4000];
        const opus_int32 n = api->opus_encode(encoder, pcm.data(), 960, out, sizeof out);
        return std::string(reinterpret_cast<char*>(out), size_t(n));
    }

    Stream voice(int packets, int preSkip = 312) {
        Stream s;
        s.packet(opusHead(1, preSkip));
        s.packet("OpusTags" + std::string(8, '\0'), true);
        for (int i = 0; i < packets; ++i) s.packet(packet20ms(i), i % 10 == 0);
        return s;
    }

    // Decodes bytes; the WAV's samples per channel (-1 on failure, error set).
    int64_t decode(const std::string& bytes, std::string& error) {
        dir.write("in.ogg", bytes);
        if (!decode_oga_opus_to_wav(dir.file("in.ogg"), dir.file("out.wav"), error)) {
            struct stat sb {};
            EXPECT_NE(::stat(dir.file("out.wav").c_str(), &sb), 0) << "a failed decode leaves no file";
            return -1;
        }
        Wav wav;
        EXPECT_TRUE(readWav(dir.file("out.wav"), wav));
        EXPECT_EQ(wav.rate, 48000u);
        return int64_t(wav.samples.size() / std::max(1u, wav.channels));
    }

    OpusDynApi* api = nullptr;
    OpusEncoder* encoder = nullptr;
    TempDir dir;
};

TEST_F(OggOpusDecoder, PreSkipIsDroppedFromTheFront) {
    const struct {
        int packets, preSkip;
        int64_t samples;
    } cases[] = {
        {1, 312, 648}, {3, 312, 2568}, {75, 312, 71688}, {3, 2000, 880}, {2, 0, 1920},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.packets) + " packets, pre-skip " + std::to_string(c.preSkip));
        std::string error;
        EXPECT_EQ(decode(voice(c.packets, c.preSkip).bytes(), error), c.samples) << error;
    }
}

TEST_F(OggOpusDecoder, HeaderIsTheCanonicalPcmHeader) {
    std::string error;
    ASSERT_EQ(decode(voice(5).bytes(), error), 5 * 960 - 312);
    const std::string wav = dir.read("out.wav");
    ASSERT_GE(wav.size(), 44u);
    const uint32_t data = uint32_t(wav.size() - 44);
    EXPECT_EQ(wav.substr(0, 44), wav_header_48k16(1, data));
    EXPECT_EQ(data, uint32_t((5 * 960 - 312) * 2));
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(uint8_t(wav[28]) | (uint8_t(wav[29]) << 8) | (uint8_t(wav[30]) << 16), 96000);
}

// A packet whose lacing ends in 255 on one page goes on on the next; it decodes the same as
// the packet in one page.
TEST_F(OggOpusDecoder, PacketContinuesAcrossPages) {
    int err = 0;
    OpusEncoder* loud = api->opus_encoder_create(48000, 1, OPUS_APPLICATION_AUDIO, &err);
    ASSERT_EQ(err, 0);
    api->opus_encoder_ctl(loud, OPUS_SET_BITRATE(256000));
    std::vector<opus_int16> pcm(960);
    for (int i = 0; i < 960; ++i) pcm[size_t(i)] = opus_int16((i * 7919) % 20000 - 10000);
    unsigned char out[4000];
    const int n = api->opus_encode(loud, pcm.data(), 960, out, sizeof out);
    api->opus_encoder_destroy(loud);
    ASSERT_GT(n, 300);
    const std::string big(reinterpret_cast<char*>(out), size_t(n));

    Stream whole;
    whole.packet(opusHead(1, 0));
    whole.packet(big, true);
    std::string error;
    ASSERT_EQ(decode(whole.bytes(), error), 960) << error;
    const std::string expected = dir.read("out.wav");

    Stream split;
    split.packet(opusHead(1, 0));
    split.pages.emplace_back();
    split.pages.back().lacing = {255};
    split.pages.back().body = big.substr(0, 255);
    split.packet(big.substr(255), true);  // the rest, laced as a packet of its own length
    ASSERT_EQ(decode(split.bytes(), error), 960) << error;
    EXPECT_EQ(dir.read("out.wav"), expected);
}

TEST_F(OggOpusDecoder, BadInputGivesItsText) {
    const std::string good = voice(4).bytes();
    Stream threeChannels;
    threeChannels.packet(opusHead(3, 312));
    threeChannels.packet(packet20ms(0), true);
    Stream noHead;
    noHead.packet(packet20ms(0) + std::string(30, 'x'));
    Stream shortAudio = voice(1, 2000);
    // Lacing values of 255 on page after page: one packet that never ends within the bound.
    Stream huge;
    huge.packet(opusHead(1, 312));
    for (int p = 0; p < 260; ++p) {
        huge.pages.emplace_back();
        huge.pages.back().lacing.assign(255, 255);
        huge.pages.back().body.assign(255 * 255, 'p');
        if (p * 255 * 255 > 70000) break;
    }
    // Code 3 with a frame count of 0: a packet libopus refuses.
    Stream refused = voice(2);
    refused.packet(std::string("\x03\x00", 2), true);
    std::string cutPayload = good.substr(0, good.size() - 3);
    // The last page's header cut after 10 bytes.
    const size_t lastPage = good.rfind("OggS");
    const std::string cutHeader = good.substr(0, lastPage + 10);
    std::string cutLacing = good.substr(0, lastPage + 27) + std::string(1, good[lastPage + 27]);
    cutLacing[lastPage + 26] = char(40);

    const struct {
        const char* name;
        std::string bytes;
        std::string error;
    } cases[] = {
        {"not Ogg at all", "RIFF....WAVEfmt and more bytes than a page header", "opus: invalid ogg capture pattern"},
        {"cut page header", cutHeader, "opus: truncated ogg page header"},
        {"cut segment table", cutLacing, "opus: truncated ogg segment table"},
        {"cut payload", cutPayload, "opus: truncated ogg payload"},
        {"first packet no OpusHead", noHead.bytes(), "opus: missing OpusHead"},
        {"three channels", threeChannels.bytes(), "opus: unsupported channel count"},
        {"audio shorter than the pre-skip", shortAudio.bytes(), "opus: no decoded audio"},
        {"empty file", "", "opus: no decoded audio"},
        {"packet over 61440 bytes", huge.bytes(), "opus: packet too large"},
        {"packet the decoder refuses", refused.bytes(), "opus: decode failed err=-4 (corrupted stream)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_EQ(decode(c.bytes, error), -1);
        EXPECT_EQ(error, c.error);
    }
}

TEST_F(OggOpusDecoder, FilesAndLibraryFailures) {
    std::string error;
    EXPECT_FALSE(decode_oga_opus_to_wav(dir.file("missing.ogg"), dir.file("out.wav"), error));
    EXPECT_EQ(error, "opus: cannot open input");
    dir.write("in.ogg", voice(2).bytes());
    EXPECT_FALSE(decode_oga_opus_to_wav(dir.file("in.ogg"), dir.file("no/such/folder/out.wav"), error));
    EXPECT_EQ(error, "opus: cannot open output");
    OpusDynApi none;
    EXPECT_FALSE(decode_oga_opus_to_wav(dir.file("in.ogg"), dir.file("out.wav"), error, &none));
    EXPECT_EQ(error, "opus: libzelOpus is missing");
}

// The last page's granule position ends the audio: the padding of the last frame is not
// played. Granules that cannot be an end trim leave the audio whole.
TEST_F(OggOpusDecoder, LastPageGranuleTrimsTheEnd) {
    // 25 packets on pages of 10, 10 and 5: 24000 samples, pre-skip 312.
    const int64_t whole = 25 * 960 - 312;
    const struct {
        const char* name;
        int64_t middleGranule, lastGranule;
        int64_t samples;
    } cases[] = {
        {"granules of a full last frame", 20 * 960, 25 * 960, whole},
        {"end 100 samples into the last frame", 20 * 960, 24 * 960 + 100, 24 * 960 + 100 - 312},
        {"end 1 sample into the last page", 20 * 960, 20 * 960 + 1, 20 * 960 + 1 - 312},
        {"granule beyond the audio", 20 * 960, 40 * 960, whole},
        {"granule 0 on every page", 0, 0, whole},
        {"granule at the last page's start", 20 * 960, 20 * 960, whole},
        {"granule inside an earlier page", 20 * 960, 15 * 960, whole},
        {"no packet ends on the last page (-1)", 20 * 960, -1, whole},
        {"a small granule on a middle page trims nothing", 100, 24 * 960 + 500, 24 * 960 + 500 - 312},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stream s = voice(25);
        ASSERT_EQ(s.pages.size(), 5u);
        s.pages[2].granule = 10 * 960;
        s.pages[3].granule = c.middleGranule;
        s.pages[4].granule = c.lastGranule;
        std::string error;
        EXPECT_EQ(decode(s.bytes(), error), c.samples) << error;
    }
}

// Files opusenc made from audio that is not a whole number of 20 ms frames long: the decoder
// gives exactly opusdec's samples, as many as went in, in mono and in stereo.
TEST_F(OggOpusDecoder, SameLengthAsOpusdecForPartialFrames) {
    if (!toolInstalled("opusenc") || !toolInstalled("opusdec")) GTEST_SKIP() << "opus-tools not installed";
    const struct {
        unsigned channels;
        size_t samples;  // per channel
    } cases[] = {{1, 1001}, {1, 48000 + 17}, {1, 5 * 48000 + 959}, {2, 2 * 48000 + 333}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, " + std::to_string(c.samples) + " samples");
        Wav in;
        in.rate = 48000;
        in.channels = c.channels;
        for (size_t i = 0; i < c.samples; ++i)
            for (unsigned ch = 0; ch < c.channels; ++ch)
                in.samples.push_back(int16_t(6000 * std::sin(double(i) * (0.05 + 0.03 * ch))));
        ASSERT_TRUE(writeWav(dir.file("in.wav"), in));
        ASSERT_EQ(runTool("opusenc --quiet " + quoted(dir.file("in.wav")) + " " + quoted(dir.file("in.opus"))).status,
                  0);
        std::string error;
        ASSERT_TRUE(decode_oga_opus_to_wav(dir.file("in.opus"), dir.file("out.wav"), error)) << error;
        ASSERT_EQ(runTool("opusdec --quiet --rate 48000 --no-dither " + quoted(dir.file("in.opus")) + " " +
                          quoted(dir.file("ref.wav")))
                      .status,
                  0);
        Wav ours, theirs;
        ASSERT_TRUE(readWav(dir.file("out.wav"), ours));
        ASSERT_TRUE(readWav(dir.file("ref.wav"), theirs));
        EXPECT_EQ(ours.channels, c.channels);
        EXPECT_EQ(theirs.samples.size(), c.samples * c.channels);
        EXPECT_EQ(ours.samples.size(), theirs.samples.size());
        EXPECT_TRUE(ours.samples == theirs.samples);
    }
}

// The decoder's output equals opusdec's for the same file over opusdec's length.
TEST_F(OggOpusDecoder, SameSamplesAsOpusdec) {
    if (!toolInstalled("opusdec")) GTEST_SKIP() << "opusdec not installed";
    // A file as the recorder writes it (granule positions and all), which opusdec also reads.
    OggOpusWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(dir.file("in.ogg"), 77, 48000, error)) << error;
    ASSERT_TRUE(writer.writeHeaders(error)) << error;
    for (int i = 0; i < 50; ++i) {
        const std::string p = packet20ms(i);
        ASSERT_TRUE(writer.addAudioPacket(reinterpret_cast<const unsigned char*>(p.data()), int(p.size()), 960, error));
    }
    ASSERT_TRUE(writer.flushAudioPage(true, error)) << error;
    writer.close();
    ASSERT_TRUE(decode_oga_opus_to_wav(dir.file("in.ogg"), dir.file("out.wav"), error)) << error;
    Wav ours, theirs;
    ASSERT_TRUE(readWav(dir.file("out.wav"), ours));
    ASSERT_EQ(runTool("opusdec --quiet --rate 48000 --no-dither " + quoted(dir.file("in.ogg")) + " " +
                      quoted(dir.file("ref.wav")))
                  .status,
              0);
    ASSERT_TRUE(readWav(dir.file("ref.wav"), theirs));
    ASSERT_FALSE(theirs.samples.empty());
    ASSERT_GE(ours.samples.size(), theirs.samples.size());
    EXPECT_TRUE(std::equal(theirs.samples.begin(), theirs.samples.end(), ours.samples.begin()));
}

}  // namespace
