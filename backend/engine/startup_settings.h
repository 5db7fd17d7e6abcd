// The settings start-up reads once, kept in EngineState (startup.h reads them).
#pragma once

#include <cstdint>
#include <string>

// What start-up reads from the command line, the environment and the settings file.
struct StartupSettings {
    std::string backend_mode;
    std::string program_dir;
    std::int64_t api_id = 0;
    std::string api_hash;
    bool use_test_dc = false;
    bool auto_send_phone = false;
    bool auto_set_params = true;
    bool use_file_database = true;
    bool use_chat_info_database = true;
    bool use_message_database = true;
    bool use_secret_chats = true;
    std::string db_dir;
    std::string files_dir;
    std::string events_path;
};
