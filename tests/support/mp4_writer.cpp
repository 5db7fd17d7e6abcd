/*
 * Builds MP4 boxes as byte strings of big-endian fields. Each builder returns a whole box whose
 * size comes from its finished payload, so trak and movie nest boxes by passing one box's bytes as
 * another's payload.
 */
#include "support/mp4_writer.h"

namespace mp4w {

Bytes be32(std::uint32_t v) {
    Bytes b(4, '\0');
    // Byte i takes the bits from 31 - 8i downward, so 0x01020304 becomes 01 02 03 04.
    for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
    return b;
}

Bytes be64(std::uint64_t v) { return be32(static_cast<std::uint32_t>(v >> 32)) + be32(static_cast<std::uint32_t>(v)); }

Bytes box(const char* type, const Bytes& payload, std::int64_t size_override) {
    // A plain box counts its own 8-byte header, so a 4-byte payload gives size 12.
    std::uint32_t size =
        size_override >= 0 ? static_cast<std::uint32_t>(size_override) : static_cast<std::uint32_t>(payload.size() + 8);
    return be32(size) + Bytes(type, 4) + payload;
}

Bytes large_box(const char* type, const Bytes& payload) {
    // Size 1 marks the 64-bit size that follows the type, and that size counts the 16-byte header.
    return be32(1) + Bytes(type, 4) + be64(payload.size() + 16) + payload;
}

static Bytes media_header(const char* type, std::uint32_t timescale, std::uint64_t duration, int version) {
    Bytes p;
    if (version == 1) {
        // Version 1 holds a version byte, three flag bytes, 64-bit creation and modification
        // times, the timescale and a 64-bit duration.
        p = Bytes(1, '\1') + Bytes(3, '\0') + be64(0) + be64(0) + be32(timescale) + be64(duration);
    } else {
        // Version 0 keeps 32-bit times and keeps only the low 32 bits of the duration.
        p = Bytes(4, '\0') + be32(0) + be32(0) + be32(timescale) + be32(static_cast<std::uint32_t>(duration));
    }
    p += Bytes(80, '\0');  // the rest of the header (rate, volume, matrix, ...)
    return box(type, p);
}

Bytes mvhd(std::uint32_t timescale, std::uint64_t duration, int version) {
    return media_header("mvhd", timescale, duration, version);
}

Bytes mdhd(std::uint32_t timescale, std::uint64_t duration, int version) {
    return media_header("mdhd", timescale, duration, version);
}

Bytes tkhd(std::uint32_t width, std::uint32_t height, int version, int cut_to) {
    const std::size_t size_offset = version == 1 ? 88 : 76;
    Bytes p(size_offset, '\0');
    p[0] = static_cast<char>(version);
    // The shift stores width and height as 16.16 fixed point; a small cut_to can cut them off.
    p += be32(width << 16) + be32(height << 16);
    if (cut_to >= 0) p.resize(static_cast<std::size_t>(cut_to));
    return box("tkhd", p);
}

Bytes hdlr(const char* handler) {
    return box("hdlr", Bytes(4, '\0') + be32(0) + Bytes(handler, 4) + Bytes(12, '\0') + Bytes("VideoHandler\0", 13));
}

Bytes trak(const char* handler, std::uint32_t width, std::uint32_t height, std::uint32_t timescale,
           std::uint64_t duration) {
    return box("trak", tkhd(width, height) + box("mdia", mdhd(timescale, duration) + hdlr(handler)));
}

Bytes movie(const std::vector<Bytes>& traks, std::uint32_t movie_timescale, std::uint64_t movie_duration) {
    Bytes moov = mvhd(movie_timescale, movie_duration);
    for (const auto& t : traks) moov += t;
    return box("ftyp", Bytes("isom", 4) + be32(512) + Bytes("isomiso2mp41", 12)) + box("moov", moov);
}

}  // namespace mp4w
