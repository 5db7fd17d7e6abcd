/*
 * Opens the Opus and OpenAL libraries at run time and fills their entry-point tables. openFirst
 * picks the first file in a list that opens, and resolve fills each slot through dlsym_required.
 * The table's usable() then decides success. withOverride puts an environment-named file in front
 * of the standard list. The ensure functions keep one static DynApiOnce each, so only their first
 * call loads.
 */
#include "media/audio_libraries.h"

#include <cstdlib>
#include <dlfcn.h>

namespace {

void* openFirst(const std::vector<std::string>& libraryFiles) {
    for (const std::string& file : libraryFiles) {
        // Empty names are skipped rather than passed to dlopen.
        if (file.empty()) continue;
        if (void* handle = dlopen(file.c_str(), RTLD_LAZY)) return handle;
    }
    return nullptr;
}

template <typename Fn>
void resolve(void* handle, Fn& slot, const char* name) {
    // A missing symbol leaves its slot null without failing, so optional entries such as
    // alcGetError or the encoder calls only matter to usable() or hasEncoder().
    slot = reinterpret_cast<Fn>(dlsym_required(handle, name));
}

std::vector<std::string> withOverride(const char* variable, std::vector<std::string> standard) {
    const char* file = std::getenv(variable);
    // A set, non-empty variable is tried before every standard name; an unset or empty one leaves
    // the list unchanged.
    if (file && *file) standard.insert(standard.begin(), file);
    return standard;
}

}  // namespace

void* dlsym_required(void* handle, const char* name) {
    if (!handle || !name || !*name) return nullptr;
    // The stale error is cleared first so the next dlerror reports only this look-up; a symbol
    // whose address is null is therefore not mistaken for a failure.
    dlerror();
    void* address = dlsym(handle, name);
    if (dlerror() != nullptr) return nullptr;
    return address;
}

bool load_opus_dyn_api(const std::vector<std::string>& libraryFiles, OpusDynApi& api) {
    // The table is reset first, so a failed open leaves every slot null.
    api = OpusDynApi{};
    api.handle = openFirst(libraryFiles);
    if (!api.handle) return false;
    resolve(api.handle, api.opus_decoder_create, "opus_decoder_create");
    resolve(api.handle, api.opus_decoder_destroy, "opus_decoder_destroy");
    resolve(api.handle, api.opus_decode, "opus_decode");
    resolve(api.handle, api.opus_encoder_create, "opus_encoder_create");
    resolve(api.handle, api.opus_encoder_destroy, "opus_encoder_destroy");
    resolve(api.handle, api.opus_encode, "opus_encode");
    resolve(api.handle, api.opus_encoder_ctl, "opus_encoder_ctl");
    resolve(api.handle, api.opus_strerror, "opus_strerror");
    return api.usable();
}

bool load_openal_dyn_api(const std::vector<std::string>& libraryFiles, OpenAlDynApi& api) {
    api = OpenAlDynApi{};
    api.handle = openFirst(libraryFiles);
    if (!api.handle) return false;
    resolve(api.handle, api.alcCaptureOpenDevice, "alcCaptureOpenDevice");
    resolve(api.handle, api.alcCaptureCloseDevice, "alcCaptureCloseDevice");
    resolve(api.handle, api.alcCaptureStart, "alcCaptureStart");
    resolve(api.handle, api.alcCaptureStop, "alcCaptureStop");
    resolve(api.handle, api.alcCaptureSamples, "alcCaptureSamples");
    resolve(api.handle, api.alcGetIntegerv, "alcGetIntegerv");
    resolve(api.handle, api.alcGetError, "alcGetError");
    return api.usable();
}

std::vector<std::string> opus_library_files() {
    return withOverride("CORVID_OPUS_LIBRARY", {"libzelOpus.so.1", "libzelOpus.so", "libopus.so.0"});
}

std::vector<std::string> openal_library_files() {
    return withOverride("CORVID_OPENAL_LIBRARY", {"libOpenAL.so.1", "libOpenAL.so", "libopenal.so.1"});
}

OpusDynApi* ensure_opus_dyn_api_loaded() {
    static DynApiOnce<OpusDynApi> once;
    // After the first try the loader is not called again, so an empty list is passed instead of
    // reading the environment.
    return once.get(load_opus_dyn_api, once.tried() ? std::vector<std::string>{} : opus_library_files());
}

OpenAlDynApi* ensure_openal_dyn_api_loaded() {
    static DynApiOnce<OpenAlDynApi> once;
    return once.get(load_openal_dyn_api, once.tried() ? std::vector<std::string>{} : openal_library_files());
}
