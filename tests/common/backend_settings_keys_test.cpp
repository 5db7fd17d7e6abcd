// The keys the shared settings files may set for the backend: its own switches and
// credentials, never paths, the events file or loader variables.
#include "common/backend_settings_keys.h"

#include <gtest/gtest.h>

namespace {

TEST(BackendSettingsKeys, BackendSwitchesAndCredentialsOnly) {
    const struct {
        const char *key;
        bool allowed;
    } cases[] = {
        {"TG_API_ID", true},
        {"TG_API_HASH", true},
        {"TG_PHONE_NUMBER", true},
        {"WIREHOST_STACK_KB", true},
        {"NIMBO_CALL_MAX_LAYER", true},
        {"LOG_TO_SHARED", true},
        {"LD_PRELOAD", false},
        {"LD_LIBRARY_PATH", false},
        {"BACKEND_EVENTS_FILE", false},
        {"BACKEND_EVENTS_APPEND", false},
        {"ZUVOV_DB_DIR", false},
        {"ZUVOV_LOG_FILE", false},
        {"ZUVOV_LOG_MIRROR_FILE", false},
        {"PATH", false},
        {"UI_DEBUG", false},
        {"tg_api_id", false},
        {"TG_API_ID ", false},
        {"TG_API", false},
        {"", false},
    };
    for (const auto &c : cases) EXPECT_EQ(corvid::is_backend_settings_key(c.key), c.allowed) << c.key;
}

}  // namespace
