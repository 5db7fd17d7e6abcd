#pragma once
// Ogg Opus voice files to 16-bit PCM WAV at 48 kHz, the form the media player plays.
//
// The reader is tolerant the way voice files need: it does not check page CRCs, versions,
// serial numbers or sequence numbers; it assembles packets from the lacing values (255
// continues a packet, also across pages), takes the first packet as OpusHead (channel count 1
// or 2, pre-skip), skips OpusTags and decodes every other non-empty packet, dropping the
// pre-skip samples from the front and, by the granule position of the input's last page, the
// encoder's padding from the end (a granule that would cut more than that page is ignored).
//
// Bounds: a packet over 61440 bytes is refused, and decoding stops with an error before the
// output would reach 2 hours of audio or the 32-bit size of the WAV data chunk. On failure the
// output file is removed.
#include "media/audio_libraries.h"

#include <cstdint>
#include <string>

// The longest packet accepted; Opus packets are at most a few kilobytes.
constexpr size_t kOggOpusMaxPacketBytes = 61440;
// The most samples per channel written: 2 hours at 48 kHz.
constexpr int64_t kOggOpusMaxOutputSamples = int64_t(2) * 3600 * 48000;

// Decodes input into output with the decoder entry points of `opus` (null: loads the
// process-wide table). True when the WAV file was written completely; otherwise error holds
// the reason ("opus: ..."), and no output file is left.
bool decode_oga_opus_to_wav(const std::string& inputPath, const std::string& outputPath, std::string& error,
                            const OpusDynApi* opus = nullptr);

// The 44-byte canonical WAV header for dataBytes of 16-bit PCM at 48 kHz.
std::string wav_header_48k16(int channels, uint32_t dataBytes);
