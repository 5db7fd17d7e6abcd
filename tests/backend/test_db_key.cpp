// The per-install database key: made once, kept private, read back unchanged.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <vector>

#include "db_key.h"
#include "engine_capture.h"
#include "json_text.h"
#include "support/temp_dir.h"

namespace {

TEST(DbKey, Base64EncodeRoundTrips) {
    struct Case {
        std::string in, out;
    } cases[] = {{"", ""}, {"A", "QQ=="}, {"AB", "QUI="}, {"ABC", "QUJD"}, {std::string("\xff\x00\x10", 3), "/wAQ"}};
    for (const auto& c : cases) {
        EXPECT_EQ(base64_encode(c.in), c.out);
        std::string back;
        EXPECT_TRUE(base64_decode(c.out, back));
        EXPECT_EQ(back, c.in);
    }
}

TEST(DbKey, MadeOnceKeptPrivateAndReused) {
    TempDir tmp;
    const std::string dir = tmp.path();
    std::string first = load_or_create_database_key(dir);
    std::string raw;
    ASSERT_TRUE(base64_decode(first, raw));
    EXPECT_EQ(raw.size(), 32u);
    struct stat sb;
    ASSERT_EQ(stat((dir + "/db.key").c_str(), &sb), 0);
    EXPECT_EQ(sb.st_mode & 0777, 0600u);
    EXPECT_EQ(load_or_create_database_key(dir), first);

    // A damaged key file is not replaced (that would lock the database for good).
    std::ofstream(dir + "/db.key", std::ios::trunc) << "short";
    EXPECT_EQ(load_or_create_database_key(dir), "");
    unlink((dir + "/db.key").c_str());
    // A temporary file left readable by a broken run does not pass its rights on.
    std::ofstream(dir + "/db.key.new") << "stale";
    ASSERT_EQ(chmod((dir + "/db.key.new").c_str(), 0644), 0);
    const std::string second = load_or_create_database_key(dir);
    EXPECT_FALSE(second.empty());
    ASSERT_EQ(stat((dir + "/db.key").c_str(), &sb), 0);
    EXPECT_EQ(sb.st_mode & 0777, 0600u);
    EXPECT_EQ(load_or_create_database_key(""), "");
    EXPECT_EQ(load_or_create_database_key(dir + "/missing-folder"), "");
}

// A database made before the key file existed was made with the empty key: a new key
// would make ZUVov refuse it and end the login. Only a folder without a database gets one.
TEST(DbKey, ExistingDatabaseWithoutKeyFileKeepsTheEmptyKey) {
    struct Case {
        const char* name;
        std::vector<std::string> files;  // what the folder holds before
        bool key_made;
    } cases[] = {
        {"empty folder", {}, true},
        {"only the lock file", {"wirehost.lock"}, true},
        {"other files", {"zuvov-sim.journal", "db.key.new"}, true},
        {"database", {"td.binlog", "db.sqlite"}, false},
        {"test servers' database", {"td_test.binlog"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        const std::string dir = tmp.path();
        for (const std::string& f : c.files) std::ofstream(dir + "/" + f) << "x";
        EngineCapture capture;
        const std::string key = load_or_create_database_key(dir);
        struct stat sb;
        const bool key_file = stat((dir + "/db.key").c_str(), &sb) == 0;
        EXPECT_EQ(key_file, c.key_made);
        if (c.key_made) {
            std::string raw;
            ASSERT_TRUE(base64_decode(key, raw));
            EXPECT_EQ(raw.size(), 32u);
        } else {
            EXPECT_EQ(key, "");
            const std::vector<std::string> log = capture.log();
            ASSERT_EQ(log.size(), 1u);
            EXPECT_NE(log[0].find("opened with the empty key"), std::string::npos) << log[0];
            // Asked again, it is still the key the database was made with.
            EXPECT_EQ(load_or_create_database_key(dir), "");
        }
    }
    // A key file beside the database is the database's key.
    TempDir tmp;
    const std::string dir = tmp.path();
    const std::string made = load_or_create_database_key(dir);
    std::ofstream(dir + "/td.binlog") << "x";
    EXPECT_EQ(load_or_create_database_key(dir), made);
}

// A key file that is there but cannot be opened is not replaced by a new key.
TEST(DbKey, KeyFileThatCannotBeOpenedIsKept) {
    TempDir tmp;
    const std::string dir = tmp.path();
    // A link to itself cannot be opened, by the owner or anyone else.
    ASSERT_EQ(symlink("db.key", (dir + "/db.key").c_str()), 0);
    EXPECT_EQ(load_or_create_database_key(dir), "");
    struct stat sb;
    ASSERT_EQ(lstat((dir + "/db.key").c_str(), &sb), 0);
    EXPECT_TRUE(S_ISLNK(sb.st_mode)) << "replaced by a new key";
}

}  // namespace
