/*
 * Computes the Ogg page checksum with a 256-entry table built on first use, advancing the CRC one
 * table step per input byte.
 */
#include "media/ogg_crc.h"

#include <array>

namespace {

std::array<uint32_t, 256> buildCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = i << 24;
        // The byte is shifted through eight steps from the top bit, and the generator is XORed in
        // whenever a set bit leaves.
        for (int bit = 0; bit < 8; ++bit) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : (r << 1);
        table[i] = r;
    }
    return table;
}

}  // namespace

uint32_t ogg_crc(const char* data, int count) {
    if (!data || count < 1) return 0;
    // Built once, on first use; the static initialisation is thread-safe.
    static const std::array<uint32_t, 256> table = buildCrcTable();
    uint32_t crc = 0;
    for (int i = 0; i < count; ++i) {
        const uint8_t b = static_cast<uint8_t>(data[i]);
        // The CRC's top byte XORed with the next input byte picks the entry.
        crc = table[((crc >> 24) ^ b) & 0xFFu] ^ (crc << 8);
    }
    return crc;
}
