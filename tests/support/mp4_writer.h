// Writes small ISO base media (MP4) files box by box for tests: just the boxes
// the video-note probe reads (ftyp, moov with mvhd and traks of tkhd, mdia with
// mdhd and hdlr), no media data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mp4w {

using Bytes = std::string;

Bytes be32(std::uint32_t v);
Bytes be64(std::uint64_t v);
// size + type + payload; `size_override` writes that size instead of the real one.
Bytes box(const char* type, const Bytes& payload, std::int64_t size_override = -1);
// A box with a 64-bit size field (size 1 in the 32-bit field).
Bytes large_box(const char* type, const Bytes& payload);
Bytes mvhd(std::uint32_t timescale, std::uint64_t duration, int version = 0);
Bytes mdhd(std::uint32_t timescale, std::uint64_t duration, int version = 0);
// A tkhd payload of the standard length of its version (84 or 96 bytes), or cut
// to `cut_to` bytes when that is set.
Bytes tkhd(std::uint32_t width, std::uint32_t height, int version = 0, int cut_to = -1);
Bytes hdlr(const char* handler);
Bytes trak(const char* handler, std::uint32_t width, std::uint32_t height, std::uint32_t timescale,
           std::uint64_t duration);
// ftyp + moov(mvhd + traks).
Bytes movie(const std::vector<Bytes>& traks, std::uint32_t movie_timescale = 1000, std::uint64_t movie_duration = 0);

}  // namespace mp4w
