// Voice files as the messages describe them: a downloaded voice note is an Ogg Opus file
// (mono, 48 kHz, pre-skip 312) that plays for its message's duration, the way a real client
// would have recorded it. Its content is a fixed tone, so every run gets the same bytes.
//
// The file's size stands for its duration: a scenario gives a voice file the size of its
// message's duration (voice_file_size), and the bytes made for a size are those of the longest
// whole-second duration that fits, their packets padded up to the size exactly.
#pragma once

#include <cstdint>
#include <string>

namespace zsim {

// Size in bytes of the voice file of `duration_s` seconds (at least 1).
int64_t voice_file_size(int32_t duration_s);

// Whole seconds of the voice file of `size` bytes; 0 when no voice file is that small.
int32_t voice_duration_for_size(int64_t size);

// The Ogg Opus file of exactly `size` bytes; empty when no voice file fits the size.
// `seed` gives the stream's serial number.
std::string voice_file_bytes(int64_t size, uint32_t seed);

}  // namespace zsim
