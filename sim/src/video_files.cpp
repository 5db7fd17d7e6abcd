/*
 * Builds a minimal MP4 in memory for a downloaded video, with its shape taken from the message
 * carrying the file. Helpers write big-endian integers and wrap bodies in boxes; movie_header,
 * track_header and media nest these into a "moov" with one video track. video_file_bytes then
 * appends an "mdat" header and xorshift filler until the output is exactly the requested size.
 */
#include "video_files.h"

#include <algorithm>

#include "json_util.h"

namespace zsim {

namespace {

// Writes the low 16 bits of v, high byte first; any higher bits are dropped.
void put_u16(std::string& out, uint32_t v) {
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v));
}

void put_u32(std::string& out, uint32_t v) {
    out.push_back(static_cast<char>(v >> 24));
    out.push_back(static_cast<char>(v >> 16));
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v));
}

// The size field counts the eight header bytes too, so an empty body gives a box of size 8; type
// must point to at least four characters.
std::string box(const char* type, const std::string& body) {
    std::string out;
    put_u32(out, static_cast<uint32_t>(body.size() + 8));
    out.append(type, 4);
    return out + body;
}

// Version 0 and no flags, then the body.
std::string full_box(const char* type, uint32_t flags, const std::string& body) {
    std::string head;
    // The top byte, which holds the version, stays zero, and only the low 24 bits of flags are
    // kept.
    put_u32(head, flags & 0xFFFFFF);
    return box(type, head + body);
}

void put_matrix(std::string& out) {
    const uint32_t identity[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};
    for (uint32_t v : identity) put_u32(out, v);
}

std::string movie_header(uint32_t duration_ms) {
    std::string b;
    put_u32(b, 0);     // created
    put_u32(b, 0);     // modified
    put_u32(b, 1000);  // time scale: milliseconds
    put_u32(b, duration_ms);
    put_u32(b, 0x00010000);  // rate 1.0
    put_u16(b, 0x0100);      // volume 1.0
    b.append(10, '\0');
    put_matrix(b);
    b.append(24, '\0');  // pre-defined
    put_u32(b, 2);       // next track id
    return full_box("mvhd", 0, b);
}

std::string track_header(const VideoShape& s) {
    std::string b;
    put_u32(b, 0);  // created
    put_u32(b, 0);  // modified
    put_u32(b, 1);  // track id
    put_u32(b, 0);
    put_u32(b, s.duration_ms);
    b.append(8, '\0');
    put_u16(b, 0);  // layer
    put_u16(b, 0);  // alternate group
    put_u16(b, 0);  // volume: a picture track
    put_u16(b, 0);
    put_matrix(b);
    // Width and height go into the upper 16 bits of each field.
    put_u32(b, static_cast<uint32_t>(s.width) << 16);
    put_u32(b, static_cast<uint32_t>(s.height) << 16);
    return full_box("tkhd", 3, b);  // enabled, in the movie
}

std::string media(const VideoShape& s) {
    std::string mdhd;
    put_u32(mdhd, 0);
    put_u32(mdhd, 0);
    put_u32(mdhd, 1000);
    put_u32(mdhd, s.duration_ms);
    put_u16(mdhd, 0x55C4);  // language "und"
    put_u16(mdhd, 0);
    std::string hdlr;
    put_u32(hdlr, 0);
    hdlr.append("vide");
    hdlr.append(12, '\0');
    hdlr.append("VideoHandler", 13);
    std::string vmhd(8, '\0');
    std::string url = full_box("url ", 1, "");  // the samples are in this file
    std::string dref;
    put_u32(dref, 1);
    dref += url;
    std::string empty_table;
    put_u32(empty_table, 0);  // no entries
    std::string stsz;
    put_u32(stsz, 0);  // no common sample size
    put_u32(stsz, 0);  // no samples
    // Every sample table is present but lists nothing, so the track has a duration but no samples.
    const std::string stbl = box("stbl", full_box("stsd", 0, empty_table) + full_box("stts", 0, empty_table) +
                                             full_box("stsc", 0, empty_table) + full_box("stsz", 0, stsz) +
                                             full_box("stco", 0, empty_table));
    const std::string minf = box("minf", full_box("vmhd", 1, vmhd) + box("dinf", full_box("dref", 0, dref)) + stbl);
    return box("mdia", full_box("mdhd", 0, mdhd) + full_box("hdlr", 0, hdlr) + minf);
}

}  // namespace

// Returns on the first messageVideo whose file id matches. Width and height fall back one at a
// time; the duration comes from the message only, in seconds, clamped at zero and multiplied by
// 1000.
VideoShape video_shape_of_file(const World& world, int32_t file_id, const VideoShape& fallback) {
    for (const auto& chat : world.chats) {
        for (const auto& entry : chat.second.messages) {
            const auto content = entry.second.find("content");
            if (content == entry.second.end() || json_str(*content, "@type") != "messageVideo") continue;
            const auto video = content->find("video");
            if (video == content->end() || !video->is_object()) continue;
            const auto file = video->find("video");
            if (file == video->end() || json_i64(*file, "id") != file_id) continue;
            VideoShape s;
            s.width = static_cast<int32_t>(json_i64(*video, "width", fallback.width));
            s.height = static_cast<int32_t>(json_i64(*video, "height", fallback.height));
            s.duration_ms = static_cast<uint32_t>(std::max<int64_t>(0, json_i64(*video, "duration")) * 1000);
            return s;
        }
    }
    return fallback;
}

std::string video_download_bytes(const World& world, const FileRecord& file) {
    VideoShape fallback;
    // Keeps the fallback between 5000 and 64999 ms: seed 70000 gives 5000 + 10000 = 15000 ms.
    fallback.duration_ms = 5000 + file.seed % 60000;
    return video_file_bytes(video_shape_of_file(world, file.id, fallback), file.size, file.seed);
}

std::string video_file_bytes(const VideoShape& shape, int64_t size, uint32_t seed) {
    const size_t wanted = static_cast<size_t>(std::max<int64_t>(0, size));
    std::string out = box("ftyp", std::string("isom\0\0\x02\0isomiso2mp41", 20));
    out += box("moov", movie_header(shape.duration_ms) + box("trak", track_header(shape) + media(shape)));
    // The size field covers both the header and the filler: 600 bytes wanted after 500 bytes of
    // boxes gives 100. With fewer than eight spare bytes, the filler follows the boxes with no
    // header.
    if (wanted >= out.size() + 8) {
        put_u32(out, static_cast<uint32_t>(wanted - out.size()));
        out.append("mdat");
    }
    // Setting the low bit keeps the xorshift state nonzero, because a zero state would only ever
    // yield zero bytes.
    uint32_t x = seed | 1;
    out.reserve(wanted);
    while (out.size() < wanted) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out.push_back(static_cast<char>(x & 0xFF));
    }
    // Cuts the boxes short when they are longer than the wanted size.
    out.resize(wanted);
    return out;
}

}  // namespace zsim
