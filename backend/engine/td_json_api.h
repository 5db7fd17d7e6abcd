// ZUVov's JSON client interface, bound at run time from the program folder.
//
// zlib ("libz.so.2") is loaded first from the same folder and a failure there
// is ignored; then "libtdjson.so.1.8.61" and its eight entry points. All eight
// must resolve even though three of them are never called.
#pragma once

#include <string>

extern "C" {
typedef void (*td_log_message_callback_ptr)(int verbosity_level, const char* message);
}

struct TdJsonApi {
    void* handle = nullptr;
    int (*td_create_client_id)() = nullptr;
    void (*td_send)(int client_id, const char* request) = nullptr;
    const char* (*td_receive)(double timeout) = nullptr;
    const char* (*td_execute)(const char* request) = nullptr;
    int (*td_set_log_file_path)(const char* file_path) = nullptr;
    void (*td_set_log_max_file_size)(long long max_file_size) = nullptr;
    void (*td_set_log_verbosity_level)(int new_verbosity_level) = nullptr;
    void (*td_set_log_message_callback)(int max_verbosity_level, td_log_message_callback_ptr callback) = nullptr;
};

constexpr const char* kZuvovLibraryName = "libtdjson.so.1.8.61";
constexpr const char* kZlibLibraryName = "libz.so.2";

// Loads both libraries from `program_dir` and binds the entry points. On
// failure writes "dlopen('%s') failed: %s" or "dlsym('%s') failed: %s" to
// standard error, leaves `api` zeroed and returns false.
bool load_td_json_api(const std::string& program_dir, TdJsonApi& api);
