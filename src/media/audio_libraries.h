#pragma once

// The interface links neither Opus nor OpenAL: both are opened at run time the
// first time a voice feature needs them, and their entry points are kept in two
// process-wide tables. Without the libraries the program still runs; only voice
// recording and playback fail, each with its own message.
//
// Library files tried, in order:
//   Opus:   $CORVID_OPUS_LIBRARY, "libzelOpus.so.1", "libzelOpus.so", "libopus.so.0"
//   OpenAL: $CORVID_OPENAL_LIBRARY, "libOpenAL.so.1", "libOpenAL.so", "libopenal.so.1"
// The first two names are the device's; the last is Debian's. The variables name a
// library file to try before them (tests point the OpenAL one at a stand-in
// capture library that plays a WAV file instead of a microphone).

#include <AL/alc.h>
#include <opus/opus.h>

#include <string>
#include <vector>

struct OpusDynApi {
    void* handle = nullptr;
    OpusDecoder* (*opus_decoder_create)(opus_int32 fs, int channels, int* error) = nullptr;
    void (*opus_decoder_destroy)(OpusDecoder* st) = nullptr;
    int (*opus_decode)(OpusDecoder* st, const unsigned char* data, opus_int32 len, opus_int16* pcm, int frameSize,
                       int decodeFec) = nullptr;
    OpusEncoder* (*opus_encoder_create)(opus_int32 fs, int channels, int application, int* error) = nullptr;
    void (*opus_encoder_destroy)(OpusEncoder* st) = nullptr;
    opus_int32 (*opus_encode)(OpusEncoder* st, const opus_int16* pcm, int frameSize, unsigned char* data,
                              opus_int32 maxDataBytes) = nullptr;
    int (*opus_encoder_ctl)(OpusEncoder* st, int request, ...) = nullptr;
    const char* (*opus_strerror)(int error) = nullptr;

    // Usable: the decoder trio resolved (playback needs nothing more).
    bool usable() const { return opus_decoder_create && opus_decoder_destroy && opus_decode; }
    // What recording needs on top of a usable table.
    bool hasEncoder() const { return opus_encoder_create && opus_encoder_destroy && opus_encode; }
};

struct OpenAlDynApi {
    void* handle = nullptr;
    ALCdevice* (*alcCaptureOpenDevice)(const ALCchar* name, ALCuint rate, ALCenum format, ALCsizei samples) = nullptr;
    ALCboolean (*alcCaptureCloseDevice)(ALCdevice* device) = nullptr;
    void (*alcCaptureStart)(ALCdevice* device) = nullptr;
    void (*alcCaptureStop)(ALCdevice* device) = nullptr;
    void (*alcCaptureSamples)(ALCdevice* device, ALCvoid* buffer, ALCsizei samples) = nullptr;
    void (*alcGetIntegerv)(ALCdevice* device, ALCenum param, ALCsizei size, ALCint* values) = nullptr;
    ALCenum (*alcGetError)(ALCdevice* device) = nullptr;

    // Usable: the six capture calls resolved; alcGetError is optional.
    bool usable() const {
        return alcCaptureOpenDevice && alcCaptureCloseDevice && alcCaptureStart && alcCaptureStop &&
               alcCaptureSamples && alcGetIntegerv;
    }
};

// Address of `name` in the library, or null: for a null handle, a null or empty
// name, or when the dynamic loader reports an error for the look-up.
void* dlsym_required(void* handle, const char* name);

// The process-wide tables. The first call decides for the life of the process: a
// library missing then is not looked for again, and an opened one is never closed.
// Called on the interface thread; the recorder thread only reads a filled table.
OpusDynApi* ensure_opus_dyn_api_loaded();
OpenAlDynApi* ensure_openal_dyn_api_loaded();

// The steps behind the two functions above, for one list of library files: opens
// the first file that opens (lazy binding), resolves every entry point and
// returns whether the table is usable. `api` is left empty when no file opens.
bool load_opus_dyn_api(const std::vector<std::string>& libraryFiles, OpusDynApi& api);
bool load_openal_dyn_api(const std::vector<std::string>& libraryFiles, OpenAlDynApi& api);

// The library files the process-wide tables try, in order (see above).
std::vector<std::string> opus_library_files();
std::vector<std::string> openal_library_files();

// Tries a loader once and keeps its outcome: later calls return the first
// outcome without touching the file system.
template <typename Api>
class DynApiOnce {
public:
    using Loader = bool (*)(const std::vector<std::string>&, Api&);
    Api* get(Loader load, const std::vector<std::string>& libraryFiles) {
        if (!tried_) {
            tried_ = true;
            usable_ = load(libraryFiles, api_);
        }
        return usable_ ? &api_ : nullptr;
    }
    bool tried() const { return tried_; }

private:
    Api api_;
    bool tried_ = false;
    bool usable_ = false;
};
