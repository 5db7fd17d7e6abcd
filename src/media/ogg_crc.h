#pragma once

#include <cstdint>

// Page checksum of the Ogg container: CRC-32 with generator 0x04C11DB7, initial
// value 0, neither input nor output reflected, no final XOR. Returns 0 for a
// count below 1.
uint32_t ogg_crc(const char* data, int count);
