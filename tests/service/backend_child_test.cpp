#include "service_main/backend_child.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include "support/temp_dir.h"
#include "support/wait_until.h"

using corvid::service::BackendChild;
using corvid::service::SpawnResult;

namespace {

// The soft and hard "Max stack size" of a process, in bytes, from /proc/<pid>/limits
// ("unlimited" reads as -1); {0, 0} when the line is missing.
std::pair<long long, long long> stack_limits_of(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Max stack size", 0) != 0) continue;
        std::istringstream fields(line.substr(std::string("Max stack size").size()));
        std::string soft, hard;
        fields >> soft >> hard;
        auto value = [](const std::string &t) { return t == "unlimited" ? -1LL : std::stoll(t); };
        return {value(soft), value(hard)};
    }
    return {0, 0};
}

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
    // The child runs the program and reads its input.
    bool pinged() {
        return child.writeLine("ping") == BackendChild::WriteResult::Written &&
               wait_until([&] { return dir.read("log").find("line ping") != std::string::npos; });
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

// A child that stops reading: its pipe fills, and every further write returns at once. A line
// the pipe took in part is finished before any other, so no line is glued to part of one.
TEST_F(BackendChildTest, FullPipeTakesNothingMoreWithoutWaitingAndLinesArriveWhole) {
    using W = BackendChild::WriteResult;
    ASSERT_TRUE(spawn());
    ASSERT_TRUE(pinged());
    ASSERT_EQ(::kill(child.pid(), SIGSTOP), 0);
    auto line = [](int i) { return "fill-" + std::to_string(i) + "-" + std::string(10000, 'x'); };
    int taken = 0;
    W r = W::Written;
    while (taken < 1000 && (r = child.writeLine(line(taken))) == W::Written) ++taken;
    ASSERT_TRUE(r == W::Started || r == W::Full) << int(r);
    if (r == W::Started) ++taken;
    EXPECT_EQ(child.lineUnfinished(), r == W::Started);
    EXPECT_EQ(child.writeLine("next"), W::Full);
    EXPECT_EQ(child.finishLine(), r == W::Started ? W::Full : W::Written);

    ASSERT_EQ(::kill(child.pid(), SIGCONT), 0);
    W next = W::Full;
    ASSERT_TRUE(wait_until([&] {
        next = child.writeLine("next");
        return next == W::Written || next == W::Started;
    }));
    ASSERT_TRUE(wait_until([&] { return child.finishLine() == W::Written; }));
    ASSERT_TRUE(wait_until([&] { return dir.read("log").find("line next\n") != std::string::npos; }));
    std::string expected = "line ping\n";
    for (int i = 0; i < taken; ++i) expected += "line " + line(i) + "\n";
    expected += "line next\n";
    EXPECT_NE(dir.read("log").find(expected), std::string::npos) << "lines lost, cut or glued";
}

// The line a child took only in part is handed back whole once the child is gone.
TEST_F(BackendChildTest, LineTakenInPartIsHandedBackWholeWhenTheChildStops) {
    using W = BackendChild::WriteResult;
    ASSERT_TRUE(spawn());
    ASSERT_TRUE(pinged());
    ASSERT_EQ(::kill(child.pid(), SIGSTOP), 0);
    const std::string big(100000, 'y');  // larger than the pipe: taken in part at most
    W r = child.writeLine(big);
    while (r == W::Written) r = child.writeLine(big);
    ASSERT_EQ(r, W::Started);
    ::kill(child.pid(), SIGCONT);
    child.stop(1200);
    EXPECT_EQ(child.takeUnfinishedLine(), big);
    EXPECT_EQ(child.takeUnfinishedLine(), "");
    EXPECT_EQ(child.writeLine("state"), W::NotRunning);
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

TEST_F(BackendChildTest, TheChildRunsUnderTheStackLimitItWasGiven) {
    rlimit own{};
    ASSERT_EQ(::getrlimit(RLIMIT_STACK, &own), 0);
    const long long ownHard = own.rlim_max == RLIM_INFINITY ? -1 : static_cast<long long>(own.rlim_max);
    for (const size_t kb : {size_t(128), size_t(192), size_t(512)}) {
        if (own.rlim_max != RLIM_INFINITY && kb * 1024 > own.rlim_max) continue;
        const SpawnResult r = child.spawn(FAKE_WIREHOST_PATH, env({}), dir.file("out"), dir.file("err"), kb);
        ASSERT_GT(r.pid, 0);
        EXPECT_EQ(r.stackLimitError, 0);
        // spawn() returns once the program runs: the limits read are the program's.
        EXPECT_EQ(stack_limits_of(r.pid), std::make_pair(static_cast<long long>(kb) * 1024, ownHard)) << kb;
        EXPECT_TRUE(child.stop(1200));
    }
    // No limit given: the child keeps the service's.
    ASSERT_TRUE(spawn());
    const long long ownSoft = own.rlim_cur == RLIM_INFINITY ? -1 : static_cast<long long>(own.rlim_cur);
    EXPECT_EQ(stack_limits_of(child.pid()), std::make_pair(ownSoft, ownHard));
}

TEST_F(BackendChildTest, AStackLimitTheChildCannotTakeIsReportedAndTheChildRunsAllTheSame) {
    // In a process of its own whose hard limit (1 MB) lies below the limit asked for (2 MB);
    // the exit status says which check failed.
    auto run = [this] {
        const rlimit low{1024 * 1024, 1024 * 1024};
        if (::setrlimit(RLIMIT_STACK, &low) != 0) return 2;
        const SpawnResult r = child.spawn(FAKE_WIREHOST_PATH, env({}), dir.file("out"), dir.file("err"), 2048);
        if (r.pid <= 0) return 3;
        if (r.stackLimitError != EINVAL) return 4;
        if (!pinged()) return 5;
        if (stack_limits_of(r.pid) != std::make_pair(1024LL * 1024, 1024LL * 1024)) return 6;
        return child.stop(1200) ? 0 : 7;
    };
    EXPECT_EXIT(::_exit(run()), ::testing::ExitedWithCode(0), "");
}

TEST_F(BackendChildTest, MissingProgramIsASpawnFailure) {
    auto r = child.spawn(dir.file("nope"), env({}), dir.file("out"), dir.file("err"));
    EXPECT_EQ(r.pid, -1);
    EXPECT_NE(r.error, 0);
    EXPECT_FALSE(child.running());
}

}  // namespace
