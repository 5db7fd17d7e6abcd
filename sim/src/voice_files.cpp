#include "voice_files.h"

#include <ogg/ogg.h>
#include <opus.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace zsim {

namespace {

constexpr int kRate = 48000;
constexpr int kFrame = 960;  // 20 ms
constexpr int kPreSkip = 312;
constexpr int kPacketsPerPage = 50;  // a page a second
constexpr int kPacketBytes = 40;     // 16 kbit/s, the rate of a spoken voice note
// The encoder is held below the packet size: padding a packet costs at least two bytes.
constexpr int kEncodedBytes = kPacketBytes - 2;
constexpr int32_t kLongestSeconds = 3600;
const char kVendor[] = "zuvov-sim";

constexpr int64_t kOggPageHeader = 27;

int64_t head_size() { return 19; }
int64_t tags_size() { return 8 + 4 + (sizeof kVendor - 1) + 4; }

int64_t packet_count(int32_t seconds) { return (kPreSkip + int64_t{kRate} * seconds + kFrame - 1) / kFrame; }

int64_t page_count(int64_t packets) { return (packets + kPacketsPerPage - 1) / kPacketsPerPage; }

// Everything but the audio packets themselves: both header pages and the audio pages' headers
// with one lacing value per packet (every packet is shorter than 255 bytes).
int64_t framing_size(int32_t seconds) {
    const int64_t packets = packet_count(seconds);
    return (kOggPageHeader + 1 + head_size()) + (kOggPageHeader + 1 + tags_size()) +
           page_count(packets) * kOggPageHeader + packets;
}

void put_le(std::string& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::string opus_head() {
    std::string h("OpusHead");
    h.push_back(1);  // version
    h.push_back(1);  // mono
    put_le(h, kPreSkip, 2);
    put_le(h, kRate, 4);
    put_le(h, 0, 2);  // gain
    h.push_back(0);   // mapping family
    return h;
}

std::string opus_tags() {
    std::string t("OpusTags");
    put_le(t, sizeof kVendor - 1, 4);
    t.append(kVendor);
    put_le(t, 0, 4);
    return t;
}

// A 440 Hz tone that swells and fades twice a second, so the waveform shows something. It
// repeats every half second (25 packets): once the encoder has settled, the packets of one
// second are used again for the rest of the file instead of encoding minutes of the same tone.
constexpr int64_t kSettlePackets = 25;
constexpr int64_t kCyclePackets = 50;

void fill_frame(std::vector<opus_int16>& pcm, int64_t first_sample) {
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < kFrame; ++i) {
        const double t = static_cast<double>(first_sample + i) / kRate;
        const double swell = 0.55 + 0.45 * std::sin(2 * pi * 2 * t);
        pcm[i] = static_cast<opus_int16>(9000 * swell * std::sin(2 * pi * 440 * t));
    }
}

void append_page(std::string& out, const ogg_page& page) {
    out.append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
    out.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
}

// Hands one packet to the stream and, when `flush`, writes out the page it ends.
void add_packet(ogg_stream_state& stream, std::string& out, unsigned char* data, long bytes, int64_t number,
                int64_t granule, bool first, bool last, bool flush) {
    ogg_packet p{};
    p.packet = data;
    p.bytes = bytes;
    p.b_o_s = first ? 1 : 0;
    p.e_o_s = last ? 1 : 0;
    p.granulepos = granule;
    p.packetno = number;
    ogg_stream_packetin(&stream, &p);
    if (!flush) return;
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0) append_page(out, page);
}

struct EncoderDeleter {
    void operator()(OpusEncoder* e) const { opus_encoder_destroy(e); }
};

}  // namespace

int64_t voice_file_size(int32_t duration_s) {
    if (duration_s < 1) duration_s = 1;
    return framing_size(duration_s) + packet_count(duration_s) * kPacketBytes;
}

int32_t voice_duration_for_size(int64_t size) {
    if (size < voice_file_size(1)) return 0;
    // The size grows by the same amount every second.
    const int64_t per_second = voice_file_size(2) - voice_file_size(1);
    int32_t seconds =
        static_cast<int32_t>(std::min<int64_t>(kLongestSeconds, 1 + (size - voice_file_size(1)) / per_second));
    while (seconds > 1 && voice_file_size(seconds) > size) --seconds;
    return seconds;
}

std::string voice_file_bytes(int64_t size, uint32_t seed) {
    const int32_t seconds = voice_duration_for_size(size);
    if (seconds < 1) return std::string();
    const int64_t packets = packet_count(seconds);
    const int64_t audio_bytes = size - framing_size(seconds);
    const int64_t base = audio_bytes / packets, longer = audio_bytes % packets;
    // One lacing value a packet, as framing_size counts.
    if (base < kPacketBytes || base + (longer ? 1 : 0) > 254) return std::string();

    int err = 0;
    std::unique_ptr<OpusEncoder, EncoderDeleter> enc(opus_encoder_create(kRate, 1, OPUS_APPLICATION_VOIP, &err));
    if (!enc || err != OPUS_OK) return std::string();
    opus_encoder_ctl(enc.get(), OPUS_SET_VBR(0));
    opus_encoder_ctl(enc.get(), OPUS_SET_BITRATE(kEncodedBytes * 8 * (kRate / kFrame)));
    opus_encoder_ctl(enc.get(), OPUS_SET_COMPLEXITY(3));

    ogg_stream_state stream;
    if (ogg_stream_init(&stream, static_cast<int>(seed | 1)) != 0) return std::string();
    std::string out;
    out.reserve(static_cast<size_t>(size));
    std::string head = opus_head(), tags = opus_tags();
    add_packet(stream, out, reinterpret_cast<unsigned char*>(&head[0]), static_cast<long>(head.size()), 0, 0, true,
               false, true);
    add_packet(stream, out, reinterpret_cast<unsigned char*>(&tags[0]), static_cast<long>(tags.size()), 1, 0, false,
               false, true);

    // The last page's granule position trims the stream to the whole seconds (RFC 7845).
    const int64_t end_granule = kPreSkip + int64_t{kRate} * seconds;
    std::vector<opus_int16> pcm(kFrame);
    std::vector<std::string> encoded;
    bool ok = true;
    for (int64_t i = 0; i < packets && ok; ++i) {
        if (i < kSettlePackets + kCyclePackets) {
            fill_frame(pcm, i * kFrame);
            unsigned char buf[kEncodedBytes];
            const int n = opus_encode(enc.get(), pcm.data(), kFrame, buf, kEncodedBytes);
            ok = n > 0;
            encoded.emplace_back(reinterpret_cast<const char*>(buf), ok ? static_cast<size_t>(n) : 0);
        }
        const std::string& source = encoded[static_cast<size_t>(
            i < kSettlePackets ? i : kSettlePackets + (i - kSettlePackets) % kCyclePackets)];
        unsigned char packet[256];
        std::copy(source.begin(), source.end(), packet);
        const int target = static_cast<int>(base + (i < longer ? 1 : 0));
        ok = ok && opus_packet_pad(packet, static_cast<int>(source.size()), target) == OPUS_OK;
        const bool last = i + 1 == packets;
        add_packet(stream, out, packet, target, i + 2, std::min((i + 1) * kFrame, end_granule), false, last,
                   last || (i + 1) % kPacketsPerPage == 0);
    }
    ogg_stream_clear(&stream);
    if (!ok || static_cast<int64_t>(out.size()) != size) return std::string();
    return out;
}

}  // namespace zsim
