// The eight entry points of the JSON client interface, with the real library's
// names and signatures. Everything else in the library stays hidden.
#include <cstdint>

#include "service.h"

// C linkage keeps the names unmangled, and default visibility exports them from the shared
// library.
#define ZSIM_EXPORT extern "C" __attribute__((visibility("default")))

// Each entry point only forwards to the single Service instance.
ZSIM_EXPORT int td_create_client_id() { return zsim::Service::instance().create_client(); }

ZSIM_EXPORT void td_send(int client_id, const char* request) { zsim::Service::instance().send(client_id, request); }

ZSIM_EXPORT const char* td_receive(double timeout) { return zsim::Service::instance().receive(timeout); }

ZSIM_EXPORT const char* td_execute(const char* request) { return zsim::Service::instance().execute(request); }

// Converts the service's bool result to the 1 or 0 the C interface returns.
ZSIM_EXPORT int td_set_log_file_path(const char* file_path) {
    return zsim::Service::instance().set_log_file(file_path) ? 1 : 0;
}

ZSIM_EXPORT void td_set_log_max_file_size(long long max_file_size) {
    zsim::Service::instance().set_log_max_file_size(max_file_size);
}

ZSIM_EXPORT void td_set_log_verbosity_level(int new_verbosity_level) {
    zsim::Service::instance().set_log_verbosity(new_verbosity_level);
}

// Both the level limit and the callback pointer are passed on unchanged.
ZSIM_EXPORT void td_set_log_message_callback(int max_verbosity_level,
                                             void (*callback)(int verbosity_level, const char* message)) {
    zsim::Service::instance().set_log_callback(max_verbosity_level, callback);
}
