/*
 * Decides whether a key from the shared settings files may enter the backend's environment by
 * exact, case-sensitive match against a fixed list of allowed names.
 */
#include "common/backend_settings_keys.h"

namespace corvid {

bool is_backend_settings_key(std::string_view key) {
    static constexpr std::string_view kAllowed[] = {
        "TG_API_ID",
        "TG_API_HASH",
        "TG_PHONE_NUMBER",
        "TG_AUTO_SEND_PHONE",
        "TG_USE_TEST_DC",
        "TD_USE_FILE_DATABASE",
        "TD_USE_CHAT_INFO_DATABASE",
        "TD_USE_MESSAGE_DATABASE",
        "TD_USE_SECRET_CHATS",
        "TD_AUTO_SET_PARAMS",
        "TD_MMAP_LARGE_THRESHOLD",
        "TD_MMAP_LARGE_ALLOC",
        "TD_RAISE_RLIMIT",
        "ZUVOV_LOG_VERBOSITY",
        "WIREHOST_MODE",
        "WIREHOST_STACK_KB",
        "BACKEND_LOG_STDERR",
        "LOG_TO_SHARED",
        "NIMBO_FORCE_RELAY",
        "NIMBO_CALL_LIBRARY_VERSIONS",
        "NIMBO_CALL_MIN_LAYER",
        "NIMBO_CALL_MAX_LAYER",
    };
    // A linear scan over the 22 names; any key not listed, one differing only in case among them,
    // is refused.
    for (std::string_view allowed : kAllowed)
        if (key == allowed) return true;
    return false;
}

}  // namespace corvid
