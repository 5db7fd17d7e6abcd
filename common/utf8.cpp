/*
 * Accepts only well-formed UTF-8. The lead byte sets the sequence length and its first bits. Each
 * continuation byte must be 10xxxxxx and adds six bits. The decoded value is then checked against
 * the smallest value of its length, the surrogate range and U+10FFFF.
 */
#include "common/utf8.h"

#include <cstddef>
#include <cstdint>

namespace corvid {

bool is_valid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        // 0xC0 and 0xC1 could only start overlong two-byte forms; 0xF5 and up start
        // sequences above U+10FFFF.
        std::size_t len;
        std::uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // Written as n - i so the sum cannot overflow. A sequence cut off by the end fails here.
        if (len > n - i) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const unsigned char cc = static_cast<unsigned char>(bytes[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // E0 80 80 decodes to 0, which is overlong. ED A0 80 gives 0xD800, a surrogate. F4 90 80
        // 80 gives 0x110000, which is too large. Two-byte forms need no check because a lead byte
        // of C2 or more already ensures at least 0x80.
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += len;
    }
    return true;
}

}  // namespace corvid
