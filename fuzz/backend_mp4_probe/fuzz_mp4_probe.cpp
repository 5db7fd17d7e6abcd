// The input is a whole MP4 file held in memory; every read the probe makes must
// stay inside it, and a success must give values inside their documented ranges.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "mp4_probe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Mp4ReadAt read_at = [&](std::uint64_t off, unsigned char* out, std::size_t n) {
        if (off > size || n > size - off) return false;
        if (n) std::memcpy(out, data + off, n);
        return true;
    };
    std::int32_t duration = 0, length = 0;
    if (mp4_probe_source(size, read_at, duration, length)) {
        if (duration < 0 || duration > kMp4MaxSeconds || length < 1 || length > kMp4MaxLength) std::abort();
    }
    return 0;
}
