/*
 * Loads the library with dlopen from the program folder and binds each entry point by dlsym into a
 * local TdJsonApi. The result is copied to the caller only when every bind succeeds. Each failure
 * is printed to standard error with the dlerror text.
 */
#include "td_json_api.h"

#include <cstdio>
#include <dlfcn.h>

namespace {

const char* dl_error_text() {
    const char* e = dlerror();
    return e ? e : "(null)";
}

template <typename Fn>
bool bind_entry(void* handle, const char* name, Fn& slot) {
    // Clears any earlier dlerror so the check after dlsym reports only this lookup.
    dlerror();
    void* sym = dlsym(handle, name);
    const char* err = dlerror();
    if (sym == nullptr || err != nullptr) {
        std::fprintf(stderr, "dlsym('%s') failed: %s\n", name, err ? err : "(null)");
        std::fflush(stderr);
        return false;
    }
    slot = reinterpret_cast<Fn>(sym);
    return true;
}

}  // namespace

bool load_td_json_api(const std::string& program_dir, TdJsonApi& api) {
    // Zeroed first, so every failure return leaves the caller with null pointers.
    api = TdJsonApi{};
    std::string zlib_path = program_dir + "/" + kZlibLibraryName;
    // The result is not checked; RTLD_GLOBAL puts its symbols in the global scope for the library
    // loaded next.
    dlopen(zlib_path.c_str(), RTLD_LAZY | RTLD_GLOBAL);  // optional; ZUVov may find it itself

    std::string path = program_dir + "/" + kZuvovLibraryName;
    void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_GLOBAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "dlopen('%s') failed: %s\n", path.c_str(), dl_error_text());
        std::fflush(stderr);
        return false;
    }
    TdJsonApi bound;
    bound.handle = handle;
    // The && chain stops at the first name that fails, so only that one is reported and the rest
    // are not tried.
    bool ok = bind_entry(handle, "td_create_client_id", bound.td_create_client_id) &&
              bind_entry(handle, "td_send", bound.td_send) && bind_entry(handle, "td_receive", bound.td_receive) &&
              bind_entry(handle, "td_execute", bound.td_execute) &&
              bind_entry(handle, "td_set_log_file_path", bound.td_set_log_file_path) &&
              bind_entry(handle, "td_set_log_max_file_size", bound.td_set_log_max_file_size) &&
              bind_entry(handle, "td_set_log_verbosity_level", bound.td_set_log_verbosity_level) &&
              bind_entry(handle, "td_set_log_message_callback", bound.td_set_log_message_callback);
    if (!ok) {
        // The library handle is released, and api stays as zeroed above.
        dlclose(handle);
        return false;
    }
    api = bound;
    return true;
}
