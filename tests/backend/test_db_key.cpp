// The per-install database key: made once, kept private, read back unchanged.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "db_key.h"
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

}  // namespace
