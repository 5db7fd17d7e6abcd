// Reads a video note's duration (seconds) and side length (pixels) out of its MP4
// (ISO base media) file: only the movie header and, per track, the track header,
// media header and handler type are read. Box sizes are checked against what
// remains of their container, so hostile sizes can neither wrap nor reach outside
// the data. The file is never changed; any failure is a plain false, and the
// caller falls back to its defaults.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct Mp4TrackInfo {
    std::uint32_t handler_type = 0;
    std::uint32_t timescale = 0;
    std::uint64_t duration = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// A movie header larger than this is not read.
constexpr std::uint64_t kMp4MaxMoovPayload = 8u * 1024u * 1024u;
// Files of this size or more are not probed.
constexpr std::uint64_t kMp4MaxFileSize = 1ull << 31;
constexpr std::int32_t kMp4MaxSeconds = 86399;
constexpr std::int32_t kMp4MaxLength = 360;

// mvhd and mdhd payloads (after the box header): true for a known version with a
// non-zero timescale. The outputs are set even when the timescale is 0.
bool mp4_parse_mvhd(const unsigned char* payload, std::size_t length, std::uint32_t& timescale,
                    std::uint64_t& duration);
bool mp4_parse_mdhd(const unsigned char* payload, std::size_t length, std::uint32_t& timescale,
                    std::uint64_t& duration);

// Reads `n` bytes at `offset` into `out`; false on a short read.
using Mp4ReadAt = std::function<bool(std::uint64_t offset, unsigned char* out, std::size_t n)>;

// The probe over any byte source of `size` bytes (a file, or memory in tests).
bool mp4_probe_source(std::uint64_t size, const Mp4ReadAt& read_at, std::int32_t& duration_s, std::int32_t& length_px);
// The probe of a regular file.
bool mp4_probe_video_note(const std::string& path, std::int32_t& duration_s, std::int32_t& length_px);
