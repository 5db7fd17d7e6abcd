/*
 * Tests the environment-list helpers: lookups and upserts act on the first entry whose key matches
 * exactly, a settings file may set only backend switches and lists the keys it refuses, and
 * stack-limit text maps to kilobytes.
 */
#include "service_main/env_list.h"

#include <gtest/gtest.h>

#include "../common/temp_dir.h"

using namespace corvid::service;

namespace {

TEST(EnvList, UpsertReplacesFirstAndGetReadsFirst) {
    // "A" matches only "A=" entries, not "AB=2"; the upsert replaces the first A and leaves A=3,
    // and a new key is appended even with an empty value.
    EnvList env{"A=1", "AB=2", "A=3"};
    EXPECT_EQ(get_env_value(env, "A"), "1");
    EXPECT_EQ(get_env_value(env, "AB"), "2");
    EXPECT_EQ(get_env_value(env, "B"), "");
    upsert_env(env, "A", "x");
    EXPECT_EQ(env, (EnvList{"A=x", "AB=2", "A=3"}));
    upsert_env(env, "C", "");
    EXPECT_EQ(env.back(), "C=");
    EXPECT_TRUE(has_env_key(env, "C"));
}

TEST(EnvList, SettingsFileSetsOnlyBackendSwitches) {
    TempDir dir;
    // Spaces around key and value are trimmed, so " TG_API_ID = 99 " sets 99; a commented line and
    // one with an empty key set nothing, and an empty value still sets its key.
    dir.write("td_debug.env",
              " TG_API_ID = 99 \n#TG_API_HASH=x\n=y\nWIREHOST_MODE=hub\nLD_PRELOAD=/x.so\nLD_LIBRARY_PATH=/evil\n"
              "BACKEND_EVENTS_FILE=/tmp/e\nBACKEND_EVENTS_APPEND=1\nZUVOV_DB_DIR=/tmp\nZUVOV_LOG_FILE=/etc/x\nPATH=/x\n"
              "TG_PHONE_NUMBER=\n");
    EnvList env{"LD_LIBRARY_PATH=/app", "BACKEND_EVENTS_FILE=/data/e", "TG_API_ID=1"};
    std::vector<std::string> refused;
    load_env_file(env, dir.file("td_debug.env"), &refused);
    EXPECT_EQ(get_env_value(env, "TG_API_ID"), "99");
    EXPECT_EQ(get_env_value(env, "WIREHOST_MODE"), "hub");
    EXPECT_TRUE(has_env_key(env, "TG_PHONE_NUMBER"));
    EXPECT_EQ(get_env_value(env, "LD_LIBRARY_PATH"), "/app");
    EXPECT_EQ(get_env_value(env, "BACKEND_EVENTS_FILE"), "/data/e");
    EXPECT_FALSE(has_env_key(env, "LD_PRELOAD"));
    EXPECT_FALSE(has_env_key(env, "BACKEND_EVENTS_APPEND"));
    // Refused keys come in file order, and entries the list already had for them keep their
    // values.
    EXPECT_EQ(refused, (std::vector<std::string>{"LD_PRELOAD", "LD_LIBRARY_PATH", "BACKEND_EVENTS_FILE",
                                                 "BACKEND_EVENTS_APPEND", "ZUVOV_DB_DIR", "ZUVOV_LOG_FILE", "PATH"}));
    // A missing file refuses nothing more, so the list stays at seven.
    load_env_file(env, dir.file("missing.env"), &refused);
    EXPECT_EQ(refused.size(), 7u);
}

TEST(EnvList, StackLimit) {
    const std::pair<const char *, size_t> cases[] = {
        {"", 192},    {"abc", 192}, {"0", 192},   {"-5", 192},    {"1", 128},   {"64", 128},
        {"127", 128}, {"128", 128}, {"512", 512}, {" 256 ", 256}, {"12x", 192}, {"9999999999", 192},
    };
    for (const auto &[text, kb] : cases) EXPECT_EQ(backend_stack_limit_kb(text), kb) << text;
}

}  // namespace
