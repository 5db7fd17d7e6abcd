// wirehost's loop wakes for standard input and otherwise sleeps: with its wait on ZUVov made
// far longer than any test (a test setting), a command written later still gets its event
// and a flood of lines is run whole and in order; an idle backend's engine thread blocks
// at most about once a second.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/process_harness.h"
#include "support/wait_until.h"

namespace {

constexpr const char* kVeryLongWaitMs = "600000";  // ten minutes: no test waits that long

int count_of(const std::string& hay, const std::string& needle) {
    int n = 0;
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
    return n;
}

// Times the engine (main) thread gave up the processor on its own: each is one wait that
// blocked, so while idle it counts the loop's wake-ups.
long engine_thread_blocks(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
    }
    return -1;
}

class LoopWakeProcess : public ::testing::Test {
protected:
    PackageTree tree;
    ChildOptions opt;
    void SetUp() override {
        install_program(tree, fake_library());
        opt.env = base_env(tree);
        opt.env["BACKEND_EVENTS_FILE"] = events_path();
        opt.env["ZUVOV_LOG_FILE"] = log_path();
    }
    std::string events_path() const { return tree.data_dir() + "/backend_events.jsonl"; }
    std::string log_path() const { return tree.data_dir() + "/zuvov.log"; }

    // Waits (bounded far below the receive wait) until the file holds `count` copies of `needle`.
    bool wait_count(const std::string& path, const std::string& needle, int count) {
        return wait_until([&] { return count_of(read_file(path), needle) >= count; });
    }
    static void write_line(RunningChild& c, const std::string& text) {
        ASSERT_EQ(::write(c.stdin_fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
};

const std::string kReady = "{\"type\":\"backend_ready\",\"client_id\":1}";

TEST_F(LoopWakeProcess, ACommandWrittenLaterIsRunWithoutWaitingForZuvov) {
    opt.env["WIREHOST_IDLE_WAIT_MS"] = kVeryLongWaitMs;
    opt.close_stdin = false;
    RunningChild c = start_wirehost(tree, opt);
    std::string seen;
    ASSERT_TRUE(wait_for_stdout(c, "BACKEND_READY", seen));
    ASSERT_TRUE(wait_count(events_path(), kReady, 1));
    // Right after the start-up answers, and again once everything has settled.
    for (int round = 2; round <= 4; ++round) {
        write_line(c, "state\n");
        ASSERT_TRUE(wait_count(events_path(), kReady, round)) << "round " << round << ": the loop slept on";
        if (round == 3) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    write_line(c, "quit\n");
    const RunResult r = finish_child(c);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The wake answers never reach a handler: no td_error and no stray reply.
    EXPECT_EQ(count_of(read_file(events_path()), "td_error"), 0);
    EXPECT_EQ(count_of(read_file(log_path()), "loopWake"), 0);
}

TEST_F(LoopWakeProcess, TenThousandLinesAtOnceAreAllRunInOrder) {
    opt.env["WIREHOST_IDLE_WAIT_MS"] = kVeryLongWaitMs;
    std::string flood;
    std::vector<std::string> expected;
    for (int i = 0; i < 10000; ++i) {
        const bool state = i % 3 == 0;
        flood += state ? "state\n" : "ping\n";
        expected.push_back(state ? "[backend] CMD state" : "[backend] CMD ping");
    }
    opt.stdin_text = flood + "quit\n";
    const RunResult r = run_wirehost(tree, opt);
    ASSERT_EQ(r.exit_code, 0) << r.err;

    std::istringstream log(read_file(log_path()));
    std::vector<std::string> commands;
    for (std::string line; std::getline(log, line);)
        if (line.rfind("[backend] CMD ", 0) == 0) commands.push_back(line);
    ASSERT_EQ(commands.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(commands[i], expected[i]) << "line " << i;
    EXPECT_EQ(count_of(read_file(events_path()), kReady), 1 + 3334);
}

TEST_F(LoopWakeProcess, AnIdleBackendBlocksAboutOnceASecond) {
    opt.close_stdin = false;
    RunningChild c = start_wirehost(tree, opt);
    std::string seen;
    ASSERT_TRUE(wait_for_stdout(c, "BACKEND_READY", seen));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // let the start-up answers settle
    const long before = engine_thread_blocks(c.pid);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const long after = engine_thread_blocks(c.pid);
    ASSERT_GE(before, 0);
    // Three seconds of waits of up to a second each; the classic 0.2 s wait made fifteen.
    EXPECT_LE(after - before, 6) << "engine thread blocked " << (after - before) << " times in 3 s";
    write_line(c, "quit\n");
    EXPECT_EQ(finish_child(c).exit_code, 0);
}

}  // namespace
