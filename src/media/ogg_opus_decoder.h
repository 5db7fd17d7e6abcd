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
// output would pass the caller's limits (at most 2 hours of audio and the 32-bit size of the WAV
// data chunk). On failure the output file is removed.
#include "media/audio_libraries.h"

#include <cstdint>
#include <string>

// The longest packet accepted; Opus packets are at most a few kilobytes.
constexpr size_t kOggOpusMaxPacketBytes = 61440;
// The most samples per channel written: 2 hours at 48 kHz.
constexpr int64_t kOggOpusMaxOutputSamples = int64_t(2) * 3600 * 48000;

// The error text (its start) of a decode stopped by the limits below.
constexpr char kOggOpusTooLongError[] = "opus: decoded audio too long";

// How much a decode may write. A voice file comes from a peer: a few kilobytes of tiny packets
// can stand for hours of audio, so the caller bounds the output by what it knows of the voice.
struct OggOpusLimits {
    int64_t maxSamples = kOggOpusMaxOutputSamples;  // per channel
    uint64_t maxDataBytes = 0xFFFFFFFFull - 36;     // PCM bytes, all channels
};

// The limits for a voice file of fileBytes whose message says it lasts messageSeconds (0 or
// less: not known). The audio may run a margin over the message's duration (the duration is
// rounded, and recorders differ by a frame or two), and its PCM may be at most a fixed ratio of
// the file's size plus a small allowance: speech at the lowest usual Opus rates stays far
// below it, a file of near-empty packets does not.
OggOpusLimits voice_decode_limits(int64_t fileBytes, int messageSeconds);

// Decodes input into output with the decoder entry points of `opus` (null: loads the
// process-wide table). True when the WAV file was written completely; otherwise error holds
// the reason ("opus: ..."; kOggOpusTooLongError and what was passed when a limit stopped it),
// and no output file is left.
bool decode_oga_opus_to_wav(const std::string& inputPath, const std::string& outputPath, std::string& error,
                            const OpusDynApi* opus = nullptr, const OggOpusLimits& limits = {});

// The 44-byte canonical WAV header for dataBytes of 16-bit PCM at 48 kHz.
std::string wav_header_48k16(int channels, uint32_t dataBytes);
