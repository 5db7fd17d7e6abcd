#include "common/marker_file.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/time.h>

#include <atomic>
#include <thread>

#include "support/temp_dir.h"

namespace {

constexpr int64_t kNow = 1700000000000;  // a fixed "now" so ages are exact
constexpr int64_t kLimit = 15000;

struct StampCase {
    const char *name;
    std::string content;
    bool fresh;
};

class MarkerStamp : public testing::TestWithParam<StampCase> {};

// The file's modification time is set an hour before kNow, so only cases that fall back
// to it (content not a positive number) depend on it: those must count as stale.
TEST_P(MarkerStamp, Freshness) {
    TempDir dir;
    dir.write("ui_running.txt", GetParam().content);
    struct timeval times[2];
    times[0].tv_sec = times[1].tv_sec = (kNow - 3600000) / 1000;
    times[0].tv_usec = times[1].tv_usec = 0;
    ASSERT_EQ(::utimes(dir.file("ui_running.txt").c_str(), times), 0);
    EXPECT_EQ(corvid::marker_is_fresh(dir.file("ui_running.txt"), kLimit, kNow), GetParam().fresh);
}

const StampCase kStamps[] = {
    {"just_written", std::to_string(kNow) + "\n", true},
    {"exactly_at_limit", std::to_string(kNow - 15000) + "\n", true},
    {"one_ms_past_limit", std::to_string(kNow - 15001) + "\n", false},
    {"no_line_feed", std::to_string(kNow - 100), true},
    {"blanks_around", "  " + std::to_string(kNow - 100) + " \r\n", true},
    {"slightly_ahead_is_now", std::to_string(kNow + 3000) + "\n", true},
    {"far_future_after_clock_change_is_stale", std::to_string(kNow + 20000) + "\n", false},
    {"zero_falls_back_to_old_mtime", "0\n", false},
    {"text_falls_back_to_old_mtime", "running\n", false},
    {"empty_falls_back_to_old_mtime", "", false},
    {"negative_falls_back_to_old_mtime", "-5\n", false},
};

INSTANTIATE_TEST_SUITE_P(Cases, MarkerStamp, testing::ValuesIn(kStamps),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(MarkerFile, MalformedContentUsesRecentModificationTime) {
    TempDir dir;
    dir.write("ui_alive.txt", "garbage");
    EXPECT_TRUE(corvid::marker_is_fresh(dir.file("ui_alive.txt"), 60000, corvid::wall_clock_ms()));
}

TEST(MarkerFile, MissingOrFolderIsNotFresh) {
    TempDir dir;
    EXPECT_FALSE(corvid::marker_is_fresh(dir.file("ui_running.txt"), kLimit, kNow));
    ASSERT_EQ(::mkdir(dir.file("ui_alive.txt").c_str(), 0700), 0);
    EXPECT_FALSE(corvid::marker_is_fresh(dir.file("ui_alive.txt"), kLimit, kNow));
}

TEST(MarkerFile, WriteIsPrivateAndReadsBack) {
    TempDir dir;
    dir.write("ui_alive.txt", "old content that is longer than a stamp\n");
    ::chmod(dir.file("ui_alive.txt").c_str(), 0644);
    ASSERT_TRUE(corvid::write_marker_file(dir.file("ui_alive.txt"), kNow));
    EXPECT_EQ(dir.read("ui_alive.txt"), std::to_string(kNow) + "\n");
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("ui_alive.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(corvid::read_marker_stamp(dir.file("ui_alive.txt")), kNow);
}

// Rewriting a marker that is already private changes no file attributes, so a watch on the data
// folder (which hears attribute changes of its files) is not woken every few seconds.
TEST(MarkerFile, RewritingAPrivateMarkerLeavesFolderWatchesAsleep) {
    TempDir dir;
    ASSERT_TRUE(corvid::write_marker_file(dir.file("ui_running.txt"), kNow));
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_GE(::inotify_add_watch(fd, dir.path().c_str(), IN_ATTRIB | IN_CREATE | IN_MOVE | IN_DELETE), 0);
    ASSERT_TRUE(corvid::write_marker_file(dir.file("ui_running.txt"), kNow + 5000));
    char buffer[4096];
    EXPECT_LT(::read(fd, buffer, sizeof buffer), 0) << "the folder watch was woken";
    ::chmod(dir.file("ui_running.txt").c_str(), 0644);
    ASSERT_TRUE(corvid::write_marker_file(dir.file("ui_running.txt"), kNow + 10000));
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("ui_running.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ::close(fd);
}

// The service and the backend read the markers while the interface rewrites them: a reader
// must always find a stamp, never a file emptied for the next one.
TEST(MarkerFile, AReaderAlwaysFindsAStampWhileTheMarkerIsRewritten) {
    TempDir dir;
    const std::string path = dir.file("ui_running.txt");
    ASSERT_TRUE(corvid::write_marker_file(path, kNow));
    std::atomic<bool> writing{true};
    std::atomic<int> reads{0};
    std::atomic<int> missing{0};
    std::thread reader([&] {
        while (writing.load() || reads.load() < 1000) {
            if (!corvid::read_marker_stamp(path)) missing.fetch_add(1);
            reads.fetch_add(1);
        }
    });
    for (int64_t i = 1; i <= 20000; ++i) ASSERT_TRUE(corvid::write_marker_file(path, kNow + i));
    writing = false;
    reader.join();
    EXPECT_EQ(missing.load(), 0) << "of " << reads.load() << " reads";
    EXPECT_EQ(corvid::read_marker_stamp(path), kNow + 20000);
}

}  // namespace
