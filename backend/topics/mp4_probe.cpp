/*
 * Finds the movie box of an MP4 source by hopping over top-level box headers through a read-at
 * callback, reads that box whole into memory, and walks its movie header and track boxes. It then
 * picks the first track whose handler is "vide" and whose width and height are both positive.
 * Every nested walk goes through read_child, which bounds each child box by what remains of its
 * parent. Seconds come from the track's own media timescale and duration when both are non-zero,
 * else from the movie header. mp4_probe_video_note supplies a pread-based reader over a regular
 * file.
 */
#include "mp4_probe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

// Packs the four characters big-endian, so a constant such as fourcc("moov") equals be32 of a
// box's type field.
constexpr std::uint32_t fourcc(const char (&s)[5]) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(s[0])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(s[1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(s[2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[3]));
}

std::uint32_t be32(const unsigned char* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

// High 32 bits first, as MP4 stores 64-bit fields.
std::uint64_t be64(const unsigned char* p) { return (static_cast<std::uint64_t>(be32(p)) << 32) | be32(p + 4); }

// header is the byte count before the payload: 8 normally, 16 when a 64-bit size follows the type.
struct Box {
    std::uint32_t type = 0;
    std::uint64_t size = 0;
    std::uint64_t header = 8;
};

enum class BoxRead { Ok, Malformed };

// One child box at `off` of a container of `len` bytes held in memory; the caller
// guarantees off + 8 <= len.
BoxRead read_child(const unsigned char* data, std::size_t len, std::size_t off, Box& box) {
    const std::size_t remaining = len - off;
    std::uint64_t size = be32(data + off);
    box.type = be32(data + off + 4);
    box.header = 8;
    // Size 1 means a 64-bit size follows the type, which needs 16 bytes to be present. Size 0
    // means the box runs to the end of its container.
    if (size == 1) {
        if (remaining < 16) return BoxRead::Malformed;
        size = be64(data + off + 8);
        box.header = 16;
    } else if (size == 0) {
        size = remaining;
    }
    // Keeps size - header from going negative and the box inside the container, so callers can add
    // box.size to off without passing len.
    if (size < box.header || size > remaining) return BoxRead::Malformed;
    box.size = size;
    return BoxRead::Ok;
}

// Width and height are 16.16 fixed point, and >>16 keeps the whole pixels. Version 1 moves them
// from 76/80 to 88/92 because its times and duration are 64-bit. Other versions or short payloads
// leave 0, and a track with 0 is never chosen.
void read_tkhd(const unsigned char* p, std::size_t len, Mp4TrackInfo& t) {
    t.width = 0;
    t.height = 0;
    // Guards the read of the version byte p[0].
    if (len <= 3) return;
    if (p[0] == 0 && len >= 84) {
        t.width = static_cast<std::int32_t>(be32(p + 76) >> 16);
        t.height = static_cast<std::int32_t>(be32(p + 80) >> 16);
    } else if (p[0] == 1 && len >= 96) {
        t.width = static_cast<std::int32_t>(be32(p + 88) >> 16);
        t.height = static_cast<std::int32_t>(be32(p + 92) >> 16);
    }
}

void walk_mdia(const unsigned char* data, std::size_t len, Mp4TrackInfo& t) {
    std::size_t off = 0;
    while (len - off >= 8) {
        Box b;
        // A malformed child ends the walk, but whatever mdhd or hdlr already set is kept.
        if (read_child(data, len, off, b) != BoxRead::Ok) return;
        const unsigned char* payload = data + off + b.header;
        const std::size_t plen = static_cast<std::size_t>(b.size - b.header);
        if (b.type == fourcc("mdhd")) {
            std::uint32_t ts = 0;
            std::uint64_t dur = 0;
            // A failed parse leaves the track's earlier timescale and duration untouched, which is
            // 0 unless an earlier mdhd set them.
            if (mp4_parse_mdhd(payload, plen, ts, dur)) {
                t.timescale = ts;
                t.duration = dur;
            }
        } else if (b.type == fourcc("hdlr") && plen >= 12) {
            // The handler type follows the 4 bytes of version/flags and 4 more bytes, at payload
            // offset 8. A zero value does not replace an earlier one.
            const std::uint32_t handler = be32(payload + 8);
            if (handler != 0) t.handler_type = handler;
        }
        off += static_cast<std::size_t>(b.size);
    }
}

// Unlike the moov walk, a malformed child here only stops the loop, and the partly filled track is
// still returned.
Mp4TrackInfo walk_trak(const unsigned char* data, std::size_t len) {
    Mp4TrackInfo t;
    std::size_t off = 0;
    while (len - off >= 8) {
        Box b;
        if (read_child(data, len, off, b) != BoxRead::Ok) break;
        const unsigned char* payload = data + off + b.header;
        const std::size_t plen = static_cast<std::size_t>(b.size - b.header);
        if (b.type == fourcc("tkhd"))
            read_tkhd(payload, plen, t);
        else if (b.type == fourcc("mdia"))
            walk_mdia(payload, plen, t);
        off += static_cast<std::size_t>(b.size);
    }
    return t;
}

std::int32_t rounded_seconds(std::uint64_t duration, std::uint32_t timescale) {
    if (timescale == 0 || duration == 0) return 0;
    // (duration + timescale / 2) / timescale without the sum overflowing.
    const std::uint64_t half = timescale / 2;
    std::uint64_t secs = duration / timescale;
    // Rounds half up. For timescale 600 and duration 1500: secs 2, remainder 300 >= 600 - 300, so
    // the result is 3. For timescale 1001 and remainder 500, the threshold is 501, so 500/1001
    // rounds down.
    if (duration % timescale >= timescale - half) ++secs;
    // A result beyond kMp4MaxSeconds reports 0, the same as an unknown duration.
    return secs > static_cast<std::uint64_t>(kMp4MaxSeconds) ? 0 : static_cast<std::int32_t>(secs);
}

}  // namespace

// Version 0 holds 32-bit times, putting the timescale at 12 and duration at 16. Version 1 holds
// 64-bit times, putting the timescale at 20 and a 64-bit duration at 24.
bool mp4_parse_mvhd(const unsigned char* p, std::size_t length, std::uint32_t& timescale, std::uint64_t& duration) {
    timescale = 0;
    duration = 0;
    if (length < 4) return false;
    if (p[0] == 0) {
        if (length < 20) return false;
        timescale = be32(p + 12);
        duration = be32(p + 16);
    } else if (p[0] == 1) {
        if (length < 32) return false;
        timescale = be32(p + 20);
        duration = be64(p + 24);
    } else {
        return false;
    }
    return timescale != 0;
}

bool mp4_parse_mdhd(const unsigned char* p, std::size_t length, std::uint32_t& timescale, std::uint64_t& duration) {
    // mdhd keeps its timescale and duration at the same offsets as mvhd, so one reader serves
    // both.
    return mp4_parse_mvhd(p, length, timescale, duration);
}

bool mp4_probe_source(std::uint64_t size, const Mp4ReadAt& read_at, std::int32_t& duration_s, std::int32_t& length_px) {
    // A zero size or one at or above 2 GiB is refused before any read.
    if (size < 1 || size >= kMp4MaxFileSize) return false;
    // Top level: hop from box header to box header until the movie box.
    std::uint64_t off = 0;
    Box moov;
    bool found = false;
    // Only headers are read at the top level: 8 bytes, plus 8 more for a 64-bit size. Skipped
    // boxes cost no reads, and the size checks mirror read_child.
    while (size - off >= 8) {
        unsigned char h[16];
        if (!read_at(off, h, 8)) return false;
        const std::uint64_t remaining = size - off;
        std::uint64_t box_size = be32(h);
        std::uint64_t header = 8;
        if (box_size == 1) {
            if (remaining < 16 || !read_at(off + 8, h + 8, 8)) return false;
            box_size = be64(h + 8);
            header = 16;
        } else if (box_size == 0) {
            box_size = remaining;
        }
        if (box_size < header || box_size > remaining) return false;
        if (be32(h + 4) == fourcc("moov")) {
            moov.size = box_size;
            moov.header = header;
            found = true;
            // off stays at the start of moov, so its payload begins at off + header.
            break;
        }
        off += box_size;
    }
    if (!found) return false;
    const std::uint64_t payload_len = moov.size - moov.header;
    // Caps the allocation at kMp4MaxMoovPayload and refuses an empty movie box.
    if (payload_len == 0 || payload_len > kMp4MaxMoovPayload) return false;
    std::vector<unsigned char> payload(static_cast<std::size_t>(payload_len));
    if (!read_at(off + moov.header, payload.data(), payload.size())) return false;

    std::uint32_t movie_timescale = 0;
    std::uint64_t movie_duration = 0;
    std::vector<Mp4TrackInfo> tracks;
    const unsigned char* data = payload.data();
    const std::size_t len = payload.size();
    std::size_t pos = 0;
    while (len - pos >= 8) {
        Box b;
        // Inside moov, a malformed child fails the whole probe.
        if (read_child(data, len, pos, b) != BoxRead::Ok) return false;
        const unsigned char* p = data + pos + b.header;
        const std::size_t plen = static_cast<std::size_t>(b.size - b.header);
        // The return value is ignored. A failed parse leaves both movie values 0, so the fallback
        // duration becomes 0 seconds.
        if (b.type == fourcc("mvhd"))
            mp4_parse_mvhd(p, plen, movie_timescale, movie_duration);
        else if (b.type == fourcc("trak"))
            tracks.push_back(walk_trak(p, plen));
        pos += static_cast<std::size_t>(b.size);
    }

    // Only the first qualifying track counts, in file order.
    auto video = std::find_if(tracks.begin(), tracks.end(), [](const Mp4TrackInfo& t) {
        return t.handler_type == fourcc("vide") && t.width > 0 && t.height > 0;
    });
    if (video == tracks.end()) return false;
    // The track's values are used only when both are non-zero. Otherwise the movie header's pair
    // is used, and it may itself yield 0.
    const bool own = video->timescale != 0 && video->duration != 0;
    duration_s = rounded_seconds(own ? video->duration : movie_duration, own ? video->timescale : movie_timescale);
    // Takes the smaller side, capped: 480x640 gives 360, and 240x320 gives 240.
    length_px = std::min(std::min(video->width, video->height), kMp4MaxLength);
    return true;
}

bool mp4_probe_video_note(const std::string& path, std::int32_t& duration_s, std::int32_t& length_px) {
    // O_NONBLOCK keeps the open of a FIFO or device from blocking before fstat refuses anything
    // that is not a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat sb {};
    bool ok = ::fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode);
    if (ok) {
        const Mp4ReadAt read_at = [fd](std::uint64_t offset, unsigned char* out, std::size_t n) {
            std::size_t done = 0;
            while (done < n) {
                const ssize_t r = ::pread(fd, out + done, n - done, static_cast<off_t>(offset + done));
                // A partial read continues from where it stopped. End of file or an error fails
                // the whole read.
                if (r <= 0) return false;
                done += static_cast<std::size_t>(r);
            }
            return true;
        };
        ok = mp4_probe_source(static_cast<std::uint64_t>(sb.st_size), read_at, duration_s, length_px);
    }
    ::close(fd);
    // The descriptor is closed on every path after a successful open.
    return ok;
}
