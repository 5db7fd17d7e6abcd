#include "service_main/backend_child.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

#include "support/temp_dir.h"
#include "support/wait_until.h"

using corvid::service::BackendChild;

namespace {

class BackendChildTest : public testing::Test {
protected:
    void SetUp() override { std::signal(SIGPIPE, SIG_IGN); }
    std::vector<std::string> env(std::vector<std::string> extra) {
        extra.push_back("FAKE_BACKEND_LOG=" + dir.file("log"));
        extra.push_back("BACKEND_EVENTS_FILE=" + dir.file("events"));
        return extra;
    }
    bool spawn(std::vector<std::string> extra = {}) {
        return child.spawn(FAKE_WIREHOST_PATH, env(std::move(extra)), dir.file("out"), dir.file("err")).pid > 0;
    }
    BackendChild::Reaped waitEnd() {
        BackendChild::Reaped r;
        if (wait_until([&] {
                r = child.reap();
                return r.ended || r.pollFailed;
            }))
            return r;
        return {};
    }
    TempDir dir;
    BackendChild child;
};

TEST_F(BackendChildTest, ExitCodeIsReported) {
    ASSERT_TRUE(spawn({"FAKE_BACKEND_EXIT=9"}));
    auto r = waitEnd();
    EXPECT_TRUE(r.ended);
    EXPECT_EQ(r.exitCode, 9);
    EXPECT_EQ(r.statusFlag, 0);
    EXPECT_FALSE(child.running());
}

TEST_F(BackendChildTest, LinesReachTheChildAndQuitEndsIt) {
    ASSERT_TRUE(spawn());
    EXPECT_EQ(child.writeLine("ping"), BackendChild::WriteResult::Written);
    EXPECT_EQ(child.writeLine("quit"), BackendChild::WriteResult::Written);
    auto r = waitEnd();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(dir.read("log").find("line ping\nline quit\n"), std::string::npos);
}

TEST_F(BackendChildTest, WriteToEndedChildFailsWithoutEndingUs) {
    ASSERT_TRUE(spawn({"FAKE_BACKEND_EXIT=3"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(child.writeLine("state"), BackendChild::WriteResult::Failed);
    EXPECT_EQ(waitEnd().exitCode, 3);
    EXPECT_EQ(child.writeLine("state"), BackendChild::WriteResult::NotRunning);
}

TEST_F(BackendChildTest, StopEndsChildGracefullyOrByKill) {
    ASSERT_TRUE(spawn());
    EXPECT_TRUE(child.stop(1200));
    EXPECT_FALSE(child.running());
    ASSERT_TRUE(spawn({"FAKE_BACKEND_IGNORE_TERM=1"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let it install its handler
    pid_t pid = child.pid();
    EXPECT_FALSE(child.stop(300));
    EXPECT_NE(::kill(pid, 0), 0);  // gone and reaped
}

TEST_F(BackendChildTest, MissingProgramIsASpawnFailure) {
    auto r = child.spawn(dir.file("nope"), env({}), dir.file("out"), dir.file("err"));
    EXPECT_EQ(r.pid, -1);
    EXPECT_NE(r.error, 0);
    EXPECT_FALSE(child.running());
}

}  // namespace
