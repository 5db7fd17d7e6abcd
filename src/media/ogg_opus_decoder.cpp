#include "media/ogg_opus_decoder.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kMaxFrameSamples = 5760;  // 120 ms at 48 kHz, the longest Opus frame
constexpr size_t kWavHeaderBytes = 44;

void put_u16(std::string& s, size_t at, uint32_t v) {
    s[at] = char(v & 0xFF);
    s[at + 1] = char((v >> 8) & 0xFF);
}

void put_u32(std::string& s, size_t at, uint32_t v) {
    put_u16(s, at, v & 0xFFFF);
    put_u16(s, at + 2, v >> 16);
}

struct FileCloser {
    void operator()(FILE* f) const {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<FILE, FileCloser>;

// One decoding run: the files, the decoder and the packet being assembled.
class Decoder {
public:
    Decoder(const OpusDynApi& api, FILE* in, FILE* out, const OggOpusLimits& limits)
        : api_(api), in_(in), out_(out), limits_(limits) {
        packet_.reserve(4096);
    }
    ~Decoder() {
        if (decoder_) api_.opus_decoder_destroy(decoder_);
    }

    // Reads every page; the first error ends the run.
    bool run(std::string& error) {
        unsigned char header[27];
        unsigned char lacing[255];
        std::vector<unsigned char> payload;
        for (;;) {
            const size_t got = std::fread(header, 1, sizeof header, in_);
            if (got == 0) break;
            if (got < sizeof header) return fail(error, "opus: truncated ogg page header");
            if (std::memcmp(header, "OggS", 4) != 0) return fail(error, "opus: invalid ogg capture pattern");
            const size_t segments = header[26];
            if (std::fread(lacing, 1, segments, in_) != segments)
                return fail(error, "opus: truncated ogg segment table");
            size_t total = 0;
            for (size_t i = 0; i < segments; ++i) total += lacing[i];
            payload.resize(total);
            if (total > 0 && std::fread(payload.data(), 1, total, in_) != total)
                return fail(error, "opus: truncated ogg payload");
            // The end trim: the granule position of the stream's last page counts every sample
            // to play, pre-skip included, so the padding of its last frame is not played.
            endLimit_ = atInputEnd() ? pageGranule(header) : -1;
            lastPageStart_ = decoded_;
            size_t at = 0;
            for (size_t i = 0; i < segments; ++i) {
                if (packet_.size() + lacing[i] > kOggOpusMaxPacketBytes) return fail(error, "opus: packet too large");
                packet_.insert(packet_.end(), payload.begin() + long(at), payload.begin() + long(at + lacing[i]));
                at += lacing[i];
                if (lacing[i] == 255) continue;
                if (!takePacket(error)) return false;
                packet_.clear();
            }
        }
        // A packet still open at the end of the input is dropped.
        if (dataBytes_ == 0) return fail(error, "opus: no decoded audio");
        return true;
    }

    int channels() const { return channels_; }
    uint64_t dataBytes() const { return dataBytes_; }

private:
    static bool fail(std::string& error, const std::string& text) {
        error = text;
        return false;
    }

    std::string codeText(int code) const {
        std::string t = std::to_string(code);
        if (api_.opus_strerror) {
            const char* s = api_.opus_strerror(code);
            if (s) t += std::string(" (") + s + ")";
        }
        return t;
    }

    static int64_t pageGranule(const unsigned char* header) {
        uint64_t v = 0;
        for (int i = 7; i >= 0; --i) v = (v << 8) | header[6 + i];
        return int64_t(v);
    }

    bool atInputEnd() {
        const int c = std::fgetc(in_);
        if (c == EOF) return true;
        std::ungetc(c, in_);
        return false;
    }

    // How many of n freshly decoded samples per channel the end trim lets through. A granule
    // that would leave nothing of the last page or cut into the pages before it (-1, no packet
    // ends there, or a writer that left 0) is not a trim this reader can trust: the stream is
    // played whole.
    int64_t untrimmed(int n) const {
        if (endLimit_ <= lastPageStart_) return n;
        return std::clamp<int64_t>(endLimit_ - decoded_, 0, n);
    }

    bool takePacket(std::string& error) {
        if (!decoder_) return takeHead(error);
        if (packet_.size() >= 8 && std::memcmp(packet_.data(), "OpusTags", 8) == 0) return true;
        if (packet_.empty()) return true;
        const int n =
            api_.opus_decode(decoder_, packet_.data(), opus_int32(packet_.size()), pcm_.data(), kMaxFrameSamples, 0);
        if (n < 0) return fail(error, "opus: decode failed err=" + codeText(n));
        const int playable = int(untrimmed(n));
        decoded_ += n;
        int from = 0;
        if (skip_ > 0) {
            from = int(std::min<int64_t>(skip_, n));
            skip_ -= from;
        }
        const int keep = playable - from;
        if (keep <= 0) return true;
        const uint64_t bytes = uint64_t(keep) * uint64_t(channels_) * 2;
        if (samples_ + keep > std::min(limits_.maxSamples, kOggOpusMaxOutputSamples) ||
            dataBytes_ + bytes > std::min<uint64_t>(limits_.maxDataBytes, 0xFFFFFFFFull - 36))
            return fail(error, tooLongText());
        // WAV samples are little-endian, as this machine's are.
        const opus_int16* start = pcm_.data() + size_t(from) * size_t(channels_);
        if (std::fwrite(start, 1, bytes, out_) != bytes) return fail(error, "opus: write pcm failed");
        samples_ += keep;
        dataBytes_ += bytes;
        return true;
    }

    bool takeHead(std::string& error) {
        if (packet_.size() < 19 || std::memcmp(packet_.data(), "OpusHead", 8) != 0)
            return fail(error, "opus: missing OpusHead");
        channels_ = packet_[9];
        if (channels_ != 1 && channels_ != 2) return fail(error, "opus: unsupported channel count");
        skip_ = int64_t(packet_[10]) | (int64_t(packet_[11]) << 8);
        int err = 0;
        decoder_ = api_.opus_decoder_create(48000, channels_, &err);
        if (!decoder_ || err != 0) return fail(error, "opus: decoder_create failed err=" + codeText(err));
        pcm_.assign(size_t(kMaxFrameSamples) * size_t(channels_), 0);
        return true;
    }

    // Names the limit in seconds of audio as it stands for this stream's channels.
    std::string tooLongText() const {
        const uint64_t byBytes = limits_.maxDataBytes / (2u * uint64_t(channels_));
        const int64_t samples = std::min<int64_t>(std::min(limits_.maxSamples, kOggOpusMaxOutputSamples),
                                                  int64_t(std::min<uint64_t>(byBytes, uint64_t(INT64_MAX))));
        return std::string(kOggOpusTooLongError) + " (over " + std::to_string(samples / 48000) + " s)";
    }

    const OpusDynApi& api_;
    FILE* in_;
    FILE* out_;
    OggOpusLimits limits_;
    OpusDecoder* decoder_ = nullptr;
    std::vector<unsigned char> packet_;
    std::vector<opus_int16> pcm_;
    int channels_ = 0;
    int64_t skip_ = 0;
    // Samples per channel decoded so far, pre-skip included, and that count when the last
    // page began; the last page's granule position, -1 before it.
    int64_t decoded_ = 0;
    int64_t lastPageStart_ = 0;
    int64_t endLimit_ = -1;
    int64_t samples_ = 0;
    uint64_t dataBytes_ = 0;
};

}  // namespace

std::string wav_header_48k16(int channels, uint32_t dataBytes) {
    std::string h(kWavHeaderBytes, '\0');
    std::memcpy(&h[0], "RIFF", 4);
    put_u32(h, 4, dataBytes + 36);
    std::memcpy(&h[8], "WAVEfmt ", 8);
    put_u32(h, 16, 16);
    put_u16(h, 20, 1);
    put_u16(h, 22, uint32_t(channels));
    put_u32(h, 24, 48000);
    put_u32(h, 28, 96000u * uint32_t(channels));
    put_u16(h, 32, 2u * uint32_t(channels));
    put_u16(h, 34, 16);
    std::memcpy(&h[36], "data", 4);
    put_u32(h, 40, dataBytes);
    return h;
}

OggOpusLimits voice_decode_limits(int64_t fileBytes, int messageSeconds) {
    // PCM of 48 kHz mono is 768 kbit/s: 256 times the file is what 3 kbit/s of Opus would give,
    // half the lowest rate an encoder offers for speech. The allowance covers the headers of a
    // very short voice.
    constexpr uint64_t kRatio = 256;
    constexpr uint64_t kAllowanceBytes = 1u << 20;
    OggOpusLimits limits;
    limits.maxDataBytes = std::min<uint64_t>(
        limits.maxDataBytes, kAllowanceBytes + kRatio * uint64_t(std::clamp<int64_t>(fileBytes, 0, int64_t(1) << 40)));
    if (messageSeconds > 0) {
        const int64_t margin = std::max<int64_t>(5, messageSeconds / 4);
        limits.maxSamples = std::min(limits.maxSamples, (int64_t(messageSeconds) + margin) * 48000);
    }
    return limits;
}

bool decode_oga_opus_to_wav(const std::string& inputPath, const std::string& outputPath, std::string& error,
                            const OpusDynApi* opus, const OggOpusLimits& limits) {
    error.clear();
    if (!opus) opus = ensure_opus_dyn_api_loaded();
    if (!opus || !opus->usable()) {
        error = "opus: libzelOpus is missing";
        return false;
    }
    File in(std::fopen(inputPath.c_str(), "rb"));
    if (!in) {
        error = "opus: cannot open input";
        return false;
    }
    bool ok = false;
    {
        File out(std::fopen(outputPath.c_str(), "wb"));
        if (!out) {
            error = "opus: cannot open output";
            return false;
        }
        const std::string blank(kWavHeaderBytes, '\0');
        if (std::fwrite(blank.data(), 1, blank.size(), out.get()) != blank.size()) {
            error = "opus: write wav header failed";
        } else {
            Decoder decoder(*opus, in.get(), out.get(), limits);
            if (decoder.run(error)) {
                const std::string header = wav_header_48k16(decoder.channels(), uint32_t(decoder.dataBytes()));
                if (std::fseek(out.get(), 0, SEEK_SET) != 0 ||
                    std::fwrite(header.data(), 1, header.size(), out.get()) != header.size())
                    error = "opus: patch wav header failed";
                else
                    ok = true;
            }
        }
        if (ok && std::fflush(out.get()) != 0) {
            error = "opus: write pcm failed";
            ok = false;
        }
        FILE* raw = out.release();
        if (std::fclose(raw) != 0 && ok) {
            error = "opus: write pcm failed";
            ok = false;
        }
    }
    if (!ok) std::remove(outputPath.c_str());
    return ok;
}
