// Video files as the messages describe them: the movie a downloaded video turns into carries
// the length and picture size its message states, and is exactly as large as the file says.
#pragma once

#include <cstdint>
#include <string>

#include "world.h"

namespace zsim {

struct VideoShape {
    int32_t width = 640;
    int32_t height = 360;
    uint32_t duration_ms = 0;
};

// The shape the message carrying `file_id` gives its video; `fallback` when no message does.
VideoShape video_shape_of_file(const World& world, int32_t file_id, const VideoShape& fallback);

// An MP4 of exactly `size` bytes: "ftyp", a "moov" whose movie header holds the duration (ms)
// and whose one video track has the picture size and an empty sample table, then an "mdat"
// of filler up to `size`. Below the size of the boxes, only as many bytes of them as fit.
std::string video_file_bytes(const VideoShape& shape, int64_t size, uint32_t seed);

// The bytes a downloaded video file gets: its message's shape at the file's own size.
std::string video_download_bytes(const World& world, const FileRecord& file);

}  // namespace zsim
