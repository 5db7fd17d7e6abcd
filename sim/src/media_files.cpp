#include "media_files.h"

#include <zlib.h>

#include "voice_files.h"

namespace zsim {

namespace {

struct ImageSize {
    int width;
    int height;
};

ImageSize image_size(const std::string& kind) {
    if (kind == "avatar") return {64, 64};
    if (kind == "thumb") return {96, 72};
    return {160, 120};  // photo
}

bool is_image(const std::string& kind) { return kind == "photo" || kind == "avatar" || kind == "thumb"; }

void put_u32(std::string& out, uint32_t v) {
    out.push_back(static_cast<char>(v >> 24));
    out.push_back(static_cast<char>(v >> 16));
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v));
}

void put_chunk(std::string& out, const char* type, const std::string& data) {
    put_u32(out, static_cast<uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    put_u32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

// Raw scanlines split into stored (uncompressed) deflate blocks, so the size is exact.
size_t stored_zlib_size(size_t raw) {
    size_t blocks = raw == 0 ? 1 : (raw + 65534) / 65535;
    return 2 + blocks * 5 + raw + 4;
}

std::string png_bytes(int width, int height, uint32_t seed) {
    std::string raw;
    raw.reserve(static_cast<size_t>(height) * (1 + width * 3));
    unsigned r0 = 60 + seed % 150, g0 = 60 + (seed / 7) % 150, b0 = 60 + (seed / 49) % 150;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // filter: none
        for (int x = 0; x < width; ++x) {
            raw.push_back(static_cast<char>((r0 + x) & 0xFF));
            raw.push_back(static_cast<char>((g0 + y) & 0xFF));
            raw.push_back(static_cast<char>((b0 + (x ^ y)) & 0xFF));
        }
    }
    std::string z;
    z.push_back(0x78);
    z.push_back(0x01);
    size_t pos = 0;
    do {
        size_t n = std::min<size_t>(65535, raw.size() - pos);
        bool last = pos + n >= raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<char>(n & 0xFF));
        z.push_back(static_cast<char>(n >> 8));
        z.push_back(static_cast<char>(~n & 0xFF));
        z.push_back(static_cast<char>((~n >> 8) & 0xFF));
        z.append(raw, pos, n);
        pos += n;
    } while (pos < raw.size());
    put_u32(z, static_cast<uint32_t>(adler32(1, reinterpret_cast<const Bytef*>(raw.data()), raw.size())));

    std::string out = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    put_u32(ihdr, static_cast<uint32_t>(width));
    put_u32(ihdr, static_cast<uint32_t>(height));
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bit, RGB
    put_chunk(out, "IHDR", ihdr);
    put_chunk(out, "IDAT", z);
    put_chunk(out, "IEND", "");
    return out;
}

// A playable square movie for a video note: ftyp, a moov with the movie header (duration in
// milliseconds) and one video track of side x side, then an mdat that pads to `size` bytes.
std::string video_note_head(uint32_t seed) {
    const uint32_t side = 240;
    const uint32_t durationMs = (3 + seed % 27) * 1000;
    std::string mvhd(100, '\0');
    auto set32 = [](std::string& b, size_t at, uint32_t v) {
        b[at] = static_cast<char>(v >> 24);
        b[at + 1] = static_cast<char>(v >> 16);
        b[at + 2] = static_cast<char>(v >> 8);
        b[at + 3] = static_cast<char>(v);
    };
    set32(mvhd, 12, 1000);  // timescale
    set32(mvhd, 16, durationMs);
    set32(mvhd, 20, 0x00010000);  // rate 1.0
    mvhd[24] = 1;                 // volume 1.0
    set32(mvhd, 36, 0x00010000);  // identity matrix
    set32(mvhd, 52, 0x00010000);
    set32(mvhd, 68, 0x40000000);
    set32(mvhd, 96, 2);  // next track id
    std::string tkhd(84, '\0');
    tkhd[3] = 3;  // enabled, in movie
    set32(tkhd, 12, 1);
    set32(tkhd, 20, durationMs);
    set32(tkhd, 40, 0x00010000);
    set32(tkhd, 56, 0x00010000);
    set32(tkhd, 72, 0x40000000);
    set32(tkhd, 76, side << 16);
    set32(tkhd, 80, side << 16);
    auto box = [](const char* type, const std::string& body) {
        std::string out;
        put_u32(out, static_cast<uint32_t>(body.size() + 8));
        out.append(type, 4);
        return out + body;
    };
    return box("moov", box("mvhd", mvhd) + box("trak", box("tkhd", tkhd)));
}

}  // namespace

int64_t generated_file_size(const std::string& kind, uint32_t seed) {
    if (is_image(kind)) {
        ImageSize s = image_size(kind);
        size_t raw = static_cast<size_t>(s.height) * (1 + s.width * 3);
        return static_cast<int64_t>(8 + 25 + 12 + stored_zlib_size(raw) + 12);
    }
    if (kind == "video") return 48 * 1024 + seed % (160 * 1024);
    if (kind == "video_note") return 32 * 1024 + seed % (64 * 1024);
    if (kind == "voice") return 6 * 1024 + seed % (24 * 1024);
    if (kind == "audio") return 64 * 1024 + seed % (96 * 1024);
    return 1024 + seed % (120 * 1024);  // document
}

namespace {

// A movie the players can read: "ftyp", then "moov" with the movie header (duration in ms) and
// one track header (picture size), then "mdat" filling the file to its size. The samples are
// filler; a player that decodes them reports the file as corrupt, as the real one would.
std::string mp4_header(int32_t width, int32_t height, uint32_t duration_ms) {
    std::string mvhd;
    put_u32(mvhd, 8 + 100);
    mvhd.append("mvhd");
    put_u32(mvhd, 0);     // version, flags
    put_u32(mvhd, 0);     // created
    put_u32(mvhd, 0);     // modified
    put_u32(mvhd, 1000);  // time scale
    put_u32(mvhd, duration_ms);
    put_u32(mvhd, 0x00010000);  // rate 1.0
    mvhd.append(std::string(100 - 24, '\0'));
    std::string tkhd;
    put_u32(tkhd, 8 + 84);
    tkhd.append("tkhd");
    put_u32(tkhd, 3);  // version 0, enabled and in the movie
    put_u32(tkhd, 0);
    put_u32(tkhd, 0);
    put_u32(tkhd, 1);  // track id
    put_u32(tkhd, 0);
    put_u32(tkhd, duration_ms);
    tkhd.append(std::string(8 + 2 + 2 + 2 + 2 + 36, '\0'));
    put_u32(tkhd, static_cast<uint32_t>(width) << 16);
    put_u32(tkhd, static_cast<uint32_t>(height) << 16);
    std::string trak;
    put_u32(trak, static_cast<uint32_t>(8 + tkhd.size()));
    trak.append("trak");
    trak.append(tkhd);
    std::string out(
        "\x00\x00\x00\x18"
        "ftypmp42"
        "\x00\x00\x00\x00"
        "mp42isom",
        24);
    put_u32(out, static_cast<uint32_t>(8 + mvhd.size() + trak.size()));
    out.append("moov");
    out.append(mvhd);
    out.append(trak);
    return out;
}

}  // namespace

std::string generate_file_bytes(const std::string& kind, uint32_t seed, int64_t wanted) {
    if (is_image(kind)) {
        ImageSize s = image_size(kind);
        return png_bytes(s.width, s.height, seed);
    }
    size_t size = static_cast<size_t>(wanted >= 0 ? wanted : generated_file_size(kind, seed));
    std::string out;
    out.reserve(size);
    const bool movie = kind == "video" || kind == "video_note";
    // Video notes carry the square movie header the inline player reads (with its matrix and
    // volume); other videos the plain one.
    const std::string header = !movie            ? std::string()
                               : kind == "video" ? mp4_header(640, 360, 5000 + seed % 60000)
                                                 : std::string(
                                                       "\x00\x00\x00\x18"
                                                       "ftypmp42"
                                                       "\x00\x00\x00\x00"
                                                       "mp42isom",
                                                       24) +
                                                       video_note_head(seed);
    if (movie && size >= header.size() + 8) {
        out.append(header);
        put_u32(out, static_cast<uint32_t>(size - header.size()));
        out.append("mdat");
    } else if (movie) {
        out.append(
            std::string("\x00\x00\x00\x18"
                        "ftypmp42"
                        "\x00\x00\x00\x00"
                        "mp42isom",
                        24));
    } else if (kind == "voice") {
        // An Ogg Opus file of the duration its size stands for; only a size too small for any
        // voice file gets filler.
        std::string voice = voice_file_bytes(static_cast<int64_t>(size), seed);
        if (!voice.empty()) return voice;
        out.append("OggS");
    } else if (kind == "audio") {
        out.append("ID3");
    } else {
        out.append("Simulated document ");
        out.append(std::to_string(seed));
        out.append("\n");
    }
    uint32_t x = seed | 1;
    while (out.size() < size) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out.push_back(kind == "document" ? static_cast<char>('a' + x % 26) : static_cast<char>(x & 0xFF));
    }
    out.resize(size);
    return out;
}

std::string files_subdir(const std::string& kind) {
    if (kind == "photo") return "photos";
    if (kind == "video") return "videos";
    if (kind == "voice") return "voice";
    if (kind == "video_note") return "video_notes";
    if (kind == "avatar") return "profile_photos";
    if (kind == "thumb") return "thumbnails";
    if (kind == "audio") return "music";
    return "documents";
}

}  // namespace zsim
