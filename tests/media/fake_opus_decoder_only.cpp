// Stand-in Opus library with the decoder entry points only, for the loader's
// tests: playback may use it, recording must refuse it. The functions are never
// called for real.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

FAKE_EXPORT void* opus_decoder_create(int, int, int* error) {
    if (error) *error = -1;
    return nullptr;
}
FAKE_EXPORT void opus_decoder_destroy(void*) {}
FAKE_EXPORT int opus_decode(void*, const unsigned char*, int, short*, int, int) { return -1; }
