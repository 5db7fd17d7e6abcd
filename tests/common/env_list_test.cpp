// Environment lists for a backend child: the first entry for a key counts, and the shared
// settings files are merged in through a key filter.
#include "common/env_list.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "common/backend_settings_keys.h"
#include "support/temp_dir.h"

using namespace corvid;

namespace {

// upsert_env replaces only the first entry with the key, so the later "A=3" stays; a key with no
// entry is appended, even with an empty value.
TEST(EnvList, UpsertReplacesFirstAndGetReadsFirst) {
    EnvList env{"A=1", "AB=2", "A=3"};
    EXPECT_EQ(get_env_value(env, "A"), "1");
    EXPECT_EQ(get_env_value(env, "AB"), "2");
    // A missing key reads as empty, like "TG_API=" below, so has_env_key is what tells the two
    // apart.
    EXPECT_EQ(get_env_value(env, "B"), "");
    upsert_env(env, "A", "x");
    EXPECT_EQ(env, (EnvList{"A=x", "AB=2", "A=3"}));
    upsert_env(env, "C", "");
    EXPECT_EQ(env.back(), "C=");
    EXPECT_TRUE(has_env_key(env, "C"));
}

TEST(EnvList, LookupNeedsTheWholeKey) {
    // A match needs the exact key, in the same case, followed by '='; an entry without '=' has no
    // key at all.
    const EnvList env{"TG_API_ID_X=9", "tg_api_id=8", "TG_API=", "TG_API_ID=7", "NOEQUALS"};
    EXPECT_EQ(get_env_value(env, "TG_API_ID"), "7");
    EXPECT_TRUE(has_env_key(env, "TG_API"));
    EXPECT_EQ(get_env_value(env, "TG_API"), "");
    EXPECT_FALSE(has_env_key(env, "TG"));
    EXPECT_FALSE(has_env_key(env, "NOEQUALS"));
}

TEST(EnvList, SettingsFileSetsOnlyBackendSwitches) {
    TempDir dir;
    // Blanks around key and value are trimmed (" TG_API_ID = 99 " gives "99"), '#' lines and an
    // empty key are skipped, and an empty value still sets its key.
    dir.write("td_debug.env",
              " TG_API_ID = 99 \n#TG_API_HASH=x\n=y\nWIREHOST_MODE=hub\nLD_PRELOAD=/x.so\nLD_LIBRARY_PATH=/evil\n"
              "BACKEND_EVENTS_FILE=/tmp/e\nBACKEND_EVENTS_APPEND=1\nZUVOV_DB_DIR=/tmp\nZUVOV_LOG_FILE=/etc/x\nPATH=/x\n"
              "TG_PHONE_NUMBER=\n");
    EnvList env{"LD_LIBRARY_PATH=/app", "BACKEND_EVENTS_FILE=/data/e", "TG_API_ID=1"};
    std::vector<std::string> refused;
    // Keys the filter refuses are listed in file order, and entries the list already had for them
    // keep their values.
    load_env_file(env, dir.file("td_debug.env"), is_backend_settings_key, &refused);
    EXPECT_EQ(get_env_value(env, "TG_API_ID"), "99");
    EXPECT_EQ(get_env_value(env, "WIREHOST_MODE"), "hub");
    EXPECT_TRUE(has_env_key(env, "TG_PHONE_NUMBER"));
    EXPECT_EQ(get_env_value(env, "LD_LIBRARY_PATH"), "/app");
    EXPECT_EQ(get_env_value(env, "BACKEND_EVENTS_FILE"), "/data/e");
    EXPECT_FALSE(has_env_key(env, "LD_PRELOAD"));
    EXPECT_FALSE(has_env_key(env, "BACKEND_EVENTS_APPEND"));
    EXPECT_EQ(refused, (std::vector<std::string>{"LD_PRELOAD", "LD_LIBRARY_PATH", "BACKEND_EVENTS_FILE",
                                                 "BACKEND_EVENTS_APPEND", "ZUVOV_DB_DIR", "ZUVOV_LOG_FILE", "PATH"}));
    // A missing file adds nothing and refuses nothing.
    load_env_file(env, dir.file("missing.env"), is_backend_settings_key, &refused);
    EXPECT_EQ(refused.size(), 7u);
}

TEST(EnvList, WithoutFilterEveryEntryIsMergedInFirstAppearanceOrder) {
    EnvList env{"FIRST=1", "TWICE=0"};
    // Within the settings the last value wins (TWICE ends as 2), a value keeps any later '=', and
    // new keys follow in the order they first appear.
    merge_settings_entries(env, parse_settings_text("NEW=a=b\nTWICE=1\nOTHER=\nTWICE=2\n"), {});
    EXPECT_EQ(env, (EnvList{"FIRST=1", "TWICE=2", "NEW=a=b", "OTHER="}));
}

TEST(EnvList, CurrentProcessEnvironmentIsRead) {
    ASSERT_EQ(::setenv("CORVID_ENV_LIST_TEST", "x=y", 1), 0);
    const EnvList env = current_process_env();
    EXPECT_EQ(get_env_value(env, "CORVID_ENV_LIST_TEST"), "x=y");
    ::unsetenv("CORVID_ENV_LIST_TEST");
}

}  // namespace
