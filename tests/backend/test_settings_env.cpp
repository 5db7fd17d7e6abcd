// Environment and settings files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "settings_env.h"
#include "startup.h"
#include "support/temp_dir.h"

namespace {

struct IntCase {
    const char* value;  // nullptr: unset
    std::int64_t expected;
};

class EnvInt : public ::testing::TestWithParam<IntCase> {};

TEST_P(EnvInt, ParsesWholeDecimalOrKeepsDefault) {
    if (GetParam().value) {
        setenv("CORVID_TEST_INT", GetParam().value, 1);
    } else {
        unsetenv("CORVID_TEST_INT");
    }
    EXPECT_EQ(get_env_i64("CORVID_TEST_INT", 131072), GetParam().expected);
    unsetenv("CORVID_TEST_INT");
}

INSTANTIATE_TEST_SUITE_P(Cases, EnvInt,
                         ::testing::Values(IntCase{nullptr, 131072}, IntCase{"", 131072}, IntCase{"42", 42},
                                           IntCase{"  -7", -7}, IntCase{"+5", 5}, IntCase{"12k", 131072},
                                           IntCase{"7 ", 131072}, IntCase{"0x10", 131072},
                                           IntCase{"9223372036854775807", INT64_MAX},
                                           IntCase{"9223372036854775808", 131072}, IntCase{"abc", 131072}));

TEST(EnvText, SetButEmptyIsNotTheDefault) {
    setenv("CORVID_TEST_TEXT", "", 1);
    EXPECT_EQ(get_env("CORVID_TEST_TEXT", "1"), "");
    unsetenv("CORVID_TEST_TEXT");
    EXPECT_EQ(get_env("CORVID_TEST_TEXT", "1"), "1");
}

// Every name the file mentions is unset first, so the values read back come only from the file.
// TG_API_ID is then preset to "0" to show that a file line replaces a value the process already
// has.
TEST(SettingsFile, AppliesOnlyTheCredentialAndLoginKeys) {
    TempDir dir;
    const std::string path = dir.file("tg_api.env");
    for (const char* name :
         {"TG_API_ID", "TG_API_HASH", "TG_PHONE_NUMBER", "ZUVOV_DB_DIR", "LD_PRELOAD", "BACKEND_EVENTS_FILE"}) {
        unsetenv(name);
    }
    setenv("TG_API_ID", "0", 1);
    // The lines cover, in order: a comment, blanks around the key and value plus a trailing CR, an
    // empty key, a line with no '=', quotes (kept as written), three keys outside the accepted
    // set, and a key given twice.
    std::ofstream(path) << "# comment\n"
                           "  TG_API_ID = 99 \r\n"
                           "=novalue\n"
                           "no equals sign\n"
                           "TG_API_HASH=\"quoted\"\n"
                           "ZUVOV_DB_DIR=/tmp/elsewhere\n"
                           "LD_PRELOAD=/tmp/evil.so\n"
                           "BACKEND_EVENTS_FILE=/tmp/steal\n"
                           "TG_PHONE_NUMBER=+100\n"
                           "TG_PHONE_NUMBER=+200";  // later line wins, no final line feed
    // The count of 4 is TG_API_ID, TG_API_HASH and both TG_PHONE_NUMBER lines, so each applied
    // line counts, duplicates included.
    EXPECT_EQ(load_env_file_into_process(path), 4);
    EXPECT_STREQ(getenv("TG_API_ID"), "99");
    EXPECT_STREQ(getenv("TG_API_HASH"), "\"quoted\"");
    EXPECT_STREQ(getenv("TG_PHONE_NUMBER"), "+200");
    EXPECT_EQ(getenv("ZUVOV_DB_DIR"), nullptr);
    EXPECT_EQ(getenv("LD_PRELOAD"), nullptr);
    EXPECT_EQ(getenv("BACKEND_EVENTS_FILE"), nullptr);
    // A file that cannot be opened applies nothing and returns 0.
    EXPECT_EQ(load_env_file_into_process("/nonexistent/settings.env"), 0);
    for (const char* name : {"TG_API_ID", "TG_API_HASH", "TG_PHONE_NUMBER"}) unsetenv(name);
}

TEST(DevicePaths, MapUnderTheDeviceRoot) {
    unsetenv("CORVID_DEVICE_ROOT");
    // With no device root set, the folder is built from the given directory by going up two levels
    // and then down the fixed device path.
    EXPECT_EQ(settings_folder("/opt/corvid/app/native"),
              "/opt/corvid/app/native/../../device/accounts/1000/shared/misc/larkfield");
    setenv("CORVID_DEVICE_ROOT", "/srv/dev/", 1);
    // The root's trailing slash does not double against the leading slash of the mapped path, and
    // the second argument does not appear in the result here.
    EXPECT_EQ(map_device_path("/pps/x", "/p"), "/srv/dev/pps/x");
    unsetenv("CORVID_DEVICE_ROOT");
}

struct MarkerCase {
    const char* events;
    const char* marker;
};

class UiMarker : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(UiMarker, SitsBesideTheEventsFile) {
    EXPECT_EQ(ui_running_marker_path_for(GetParam().events), GetParam().marker);
}

// The marker is ui_running.txt in the events file's directory. The result is empty when the events
// path is empty, has no directory part, or sits directly in "/".
INSTANTIATE_TEST_SUITE_P(Cases, UiMarker,
                         ::testing::Values(MarkerCase{"", ""}, MarkerCase{"events.jsonl", ""},
                                           MarkerCase{"/events.jsonl", ""},
                                           MarkerCase{"/data/backend_events.jsonl", "/data/ui_running.txt"},
                                           MarkerCase{"rel/dir/e", "rel/dir/ui_running.txt"}));

// The first lock is held in this process. Each competitor is a forked child, and the parent reads
// the answer from the child's exit status.
TEST(DatabaseLock, SecondHolderIsRefusedUntilTheFirstLetsGo) {
    TempDir tmp;
    const std::string dir = tmp.path();
    int first = acquire_db_lock(dir);
    ASSERT_GE(first, 0);
    // fcntl locks belong to the process, so the competitor must be another one.
    pid_t pid = fork();
    // The child exits 0 when it is refused, and _exit keeps the child from running the test
    // framework's exit handlers.
    if (pid == 0) _exit(acquire_db_lock(dir) < 0 ? 0 : 1);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a second process got the lock";
    // Closing the descriptor must free the lock, so the next child gets it.
    close(first);
    pid = fork();
    if (pid == 0) _exit(acquire_db_lock(dir) >= 0 ? 0 : 1);
    waitpid(pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "lock not released with its descriptor";
    // An empty directory is refused with -1 rather than locking in the current directory.
    EXPECT_EQ(acquire_db_lock(""), -1);
}

}  // namespace
