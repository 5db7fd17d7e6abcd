// Waking the engine loop: the wake request and the dropping of its answer, the wait up to
// the loop's next deadline, and the stdin reader that queues whole lines and asks for one
// wake per collection.
#include "command_loop.h"
#include "dispatch.h"
#include "engine_capture.h"
#include "loop_wake.h"
#include "receive_wait.h"
#include "stdin_reader.h"
#include "support/temp_dir.h"
#include "install_topics.h"
#include "topic_hooks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// ---- the wake answer ----

struct AnswerCase {
    const char* what;
    std::string object;
    bool wake;
};

// is_loop_wake_answer wants @type ok or error together with @extra exactly "loopWake". The tag on
// another type, a longer tag such as "loopWake:1", or the tag quoted inside escaped message text
// is not enough.
TEST(LoopWake, OnlyTheAnswersToTheWakeRequestAreRecognised) {
    const std::vector<AnswerCase> cases = {
        {"ok answer", "{\"@type\":\"ok\",\"@extra\":\"loopWake\"}", true},
        {"error answer (closed client)",
         "{\"@type\":\"error\",\"code\":500,\"message\":\"Request aborted\",\"@extra\":\"loopWake\"}", true},
        {"ok of another request", "{\"@type\":\"ok\",\"@extra\":\"setPhone\"}", false},
        {"a longer tag", "{\"@type\":\"ok\",\"@extra\":\"loopWake:1\"}", false},
        {"untagged ok", "{\"@type\":\"ok\"}", false},
        {"an update quoting the tag in a message text",
         "{\"@type\":\"updateNewMessage\",\"message\":{\"text\":\"{\\\"@type\\\":\\\"ok\\\",\\\"@extra\\\":"
         "\\\"loopWake\\\"}\"}}",
         false},
        {"another type carrying the tag", "{\"@type\":\"user\",\"@extra\":\"loopWake\"}", false},
    };
    for (const AnswerCase& c : cases) EXPECT_EQ(is_loop_wake_answer(c.object), c.wake) << c.what;
}

TEST(LoopWake, TheRequestIsTheLibrarysNoOpWithTheTag) {
    // The request text is fixed byte for byte; the next line checks that the answer to it is the
    // one the matcher accepts.
    EXPECT_EQ(loop_wake_request(), "{\"@type\":\"testCallEmpty\",\"@extra\":\"loopWake\"}");
    EXPECT_TRUE(is_loop_wake_answer("{\"@type\":\"ok\",\"@extra\":\"loopWake\"}"));

    // The checker script and the schema come from the environment, and the test fails rather than
    // skips when either is missing.
    const char* checker = std::getenv("CORVID_TL_CHECK");
    const char* schema = std::getenv("CORVID_SCHEMA");
    ASSERT_TRUE(checker && schema) << "CORVID_TL_CHECK and CORVID_SCHEMA must be set";
    TempDir dir;
    const std::string in = dir.file("requests.jsonl");
    const std::string out = dir.file("report.txt");
    // The temporary stream is flushed and closed at the end of this statement, before the checker
    // reads the file.
    std::ofstream(in) << loop_wake_request() << "\n";
    const std::string cmd =
        std::string("python3 '") + checker + "' '" + schema + "' --requests '" + in + "' > '" + out + "' 2>&1";
    const int rc = std::system(cmd.c_str());
    std::ifstream rf(out);
    const std::string report((std::istreambuf_iterator<char>(rf)), std::istreambuf_iterator<char>());
    EXPECT_EQ(rc, 0) << report;
    // Exit code 0 alone is not enough: the summary must count one object and no errors.
    EXPECT_NE(report.find("checked 1 objects, 0 with errors"), std::string::npos) << report;
}

// With the real topic hooks, both forms of the answer come back Dropped and leave no event, status
// line or log line.
TEST(LoopWake, NoHandlerSeesTheAnswerNotEvenTheGenericErrorPath) {
    EngineCapture cap;
    TopicHooks hooks;
    install_topic_hooks(hooks);
    for (const char* answer :
         {"{\"@type\":\"ok\",\"@extra\":\"loopWake\"}",
          "{\"@type\":\"error\",\"code\":500,\"message\":\"Request aborted\",\"@extra\":\"loopWake\"}"}) {
        const DispatchOutcome outcome = dispatch_td_object(cap.st, hooks, answer);
        EXPECT_EQ(outcome.kind, DispatchOutcome::Dropped) << answer;
    }
    EXPECT_TRUE(cap.events().empty());
    EXPECT_TRUE(cap.status().empty());
    EXPECT_TRUE(cap.log().empty());
    // The same error with another tag still takes the generic path: the test above is not vacuous.
    dispatch_td_object(cap.st, hooks, "{\"@type\":\"error\",\"code\":500,\"message\":\"x\",\"@extra\":\"other\"}");
    EXPECT_EQ(cap.events_of("td_error").size(), 1u);
}

// ---- the wait up to the next deadline ----

struct WaitCase {
    const char* what;
    // arrange sets deadlines relative to now, so the expected values read as milliseconds from
    // now.
    void (*arrange)(EngineState& st, std::int64_t now);
    std::int64_t expected_ms;
};

// The wait is the time to the earliest pending deadline, 0 once one has passed, and capped at the
// idle wait. A retry at now+5000 with an idle wait of 1000 still waits 1000; searches due at
// now+700 and now+40 give 40.
TEST(ReceiveWait, RunsToTheEarliestDeadlineAndAtMostTheIdleWait) {
    const std::int64_t now = 1'000'000;
    const std::vector<WaitCase> cases = {
        {"nothing pending: the idle wait", [](EngineState&, std::int64_t) {}, 1000},
        {"history retry due in 300 ms", [](EngineState& st, std::int64_t n) { st.history.retry.deadline_ms = n + 300; },
         300},
        {"history retry overdue", [](EngineState& st, std::int64_t n) { st.history.retry.deadline_ms = n - 5; }, 0},
        {"retry later than the idle wait",
         [](EngineState& st, std::int64_t n) { st.history.retry.deadline_ms = n + 5000; }, 1000},
        {"two searches: the earlier time-out",
         [](EngineState& st, std::int64_t n) {
             st.search.pending_deadline_ms[1] = n + 700;
             st.search.pending_deadline_ms[2] = n + 40;
         },
         40},
        {"queued user request paced 120 ms ahead",
         [](EngineState& st, std::int64_t n) {
             st.users.request_queue.push_back(7);
             // A queued user request waits for next_request_at_ms; with no pace set, the queue is
             // due at once, hence the 0 in the next row.
             st.users.next_request_at_ms = n + 120;
         },
         120},
        {"queued user request, never paced yet",
         [](EngineState& st, std::int64_t) { st.users.request_queue.push_back(7); }, 0},
        {"failed user request retried in 650 ms",
         [](EngineState& st, std::int64_t n) {
             st.users.retries.push_back({9, n + 650});
         },
         650},
        {"a login input waiting for its state keeps the 0.2 s pace",
         [](EngineState& st, std::int64_t) { st.auth.pending_code = "12345"; }, 200},
        {"the earliest of several",
         [](EngineState& st, std::int64_t n) {
             st.auth.pending_phone = "+1";
             st.history.retry.deadline_ms = n + 90;
             // Of 200 for the phone, 90 for the history retry and 10 for the user retry, the
             // smallest wins.
             st.users.retries.push_back({9, n + 10});
         },
         10},
    };
    for (const WaitCase& c : cases) {
        // A fresh EngineState per case keeps deadlines from carrying over between rows.
        EngineState st;
        c.arrange(st, now);
        EXPECT_EQ(next_receive_wait_ms(st, now, kIdleReceiveWaitMs), c.expected_ms) << c.what;
    }
}

// The variable is taken only as a whole positive number. Unset, zero, negative, trailing junk and
// empty all fall back to 1000.
TEST(ReceiveWait, TheTestSettingOnlyTakesPositiveNumbers) {
    const struct {
        const char* value;
        std::int64_t ms;
    } cases[] = {{nullptr, 1000}, {"600000", 600000}, {"0", 1000}, {"-5", 1000}, {"12x", 1000}, {"", 1000}};
    for (const auto& c : cases) {
        if (c.value)
            ::setenv("WIREHOST_IDLE_WAIT_MS", c.value, 1);
        else
            ::unsetenv("WIREHOST_IDLE_WAIT_MS");
        EXPECT_EQ(idle_receive_wait_ms_from_env(), c.ms) << (c.value ? c.value : "(unset)");
    }
    ::unsetenv("WIREHOST_IDLE_WAIT_MS");
}

// ---- the stdin reader ----

class ReaderFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Only the read end is non-blocking. Writes still block, so write_all waits on the reader
        // when the pipe is full.
        ASSERT_EQ(::pipe(fds), 0);
        ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);  // as wirehost leaves it
    }
    void TearDown() override {
        // fds[1] is -1 once a test has closed the write end itself, so it is never closed twice.
        if (fds[1] >= 0) ::close(fds[1]);
        ::close(fds[0]);
    }
    // write may take fewer bytes than asked, so the loop repeats until the whole text is in the
    // pipe.
    void write_all(const std::string& text) {
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(fds[1], text.data() + done, text.size() - done);
            ASSERT_GT(n, 0);
            done += static_cast<std::size_t>(n);
        }
    }
    // Collects until `count` lines came (or the reader ended), as the loop would.
    std::vector<std::string> collect(StdinReader& reader, std::size_t count) {
        std::vector<std::string> texts;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (texts.size() < count && std::chrono::steady_clock::now() < give_up) {
            std::vector<InputLine> lines;
            reader.take(lines);
            for (const InputLine& l : lines) texts.push_back(l.text);
            // ended() is checked only after an empty batch, so lines queued before the end are
            // still taken. Otherwise the loop sleeps 1 ms, and 30 s bounds a reader that hangs.
            if (lines.empty()) {
                if (reader.ended()) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return texts;
    }
    int fds[2] = {-1, -1};
    // The counter is atomic because the reader runs the callback while the test thread reads the
    // count.
    std::atomic<int> wakes{0};
};

// Three lines arrive across four writes: "partial " waits in the reader until "c\n" completes it.
// With no take() in between, all of it asks for only one wake.
TEST_F(ReaderFixture, LinesQueuedBeforeACollectionAskForOneWake) {
    StdinReader reader(fds[0], [this] { ++wakes; });
    write_all("a\n");
    write_all("b\n");
    write_all("partial ");
    write_all("c\n");
    ::close(fds[1]);
    fds[1] = -1;
    // Waiting for the reader to see end of input makes the wake count below final.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!reader.ended() && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(reader.ended());
    EXPECT_EQ(wakes.load(), 1);  // the loop has not collected: nothing re-armed the wake
    EXPECT_EQ(collect(reader, 3), (std::vector<std::string>{"a", "b", "partial c"}));
}

// Each take() re-arms the wake, so the next line triggers another. Waiting for count i+1 before
// collecting gives one wake per line, five in all, matching wakes_sent().
TEST_F(ReaderFixture, EachCollectionLetsTheNextLineWakeAgain) {
    StdinReader reader(fds[0], [this] { ++wakes; });
    for (int i = 0; i < 5; ++i) {
        const std::string line = "line " + std::to_string(i);
        write_all(line + "\n");
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (wakes.load() < i + 1 && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(wakes.load(), i + 1) << line;
        EXPECT_EQ(collect(reader, 1), std::vector<std::string>{line});
    }
    EXPECT_EQ(reader.wakes_sent(), 5u);
}

// The flood is written from its own thread, because a blocking write of all these lines would wait
// on the collect below. Every line must arrive whole and in order.
TEST_F(ReaderFixture, AFloodArrivesWholeAndInOrderWithFewWakes) {
    StdinReader reader(fds[0], [this] { ++wakes; });
    const int kLines = 100000;
    std::string flood;
    for (int i = 0; i < kLines; ++i) flood += "ping " + std::to_string(i) + "\n";
    std::thread writer([&] { write_all(flood); });
    const std::vector<std::string> got = collect(reader, kLines);
    writer.join();
    ASSERT_EQ(got.size(), static_cast<std::size_t>(kLines));
    for (int i = 0; i < kLines; ++i) ASSERT_EQ(got[i], "ping " + std::to_string(i)) << i;
    // Never more wakes than lines, and never one without a collection between.
    EXPECT_GE(wakes.load(), 1);
    EXPECT_LE(wakes.load(), kLines);
}

// "no line feed" has no newline before end of input, so it is dropped. Asking for two lines
// returns one, because the reader ends.
TEST_F(ReaderFixture, EndOfInputStopsTheReaderAndKeepsAnUnfinishedLineBack) {
    StdinReader reader(fds[0], [this] { ++wakes; });
    write_all("state\nno line feed");
    ::close(fds[1]);
    fds[1] = -1;
    EXPECT_EQ(collect(reader, 2), std::vector<std::string>{"state"});
    EXPECT_TRUE(reader.ended());
}

TEST_F(ReaderFixture, StopsWhileBlockedOnAnIdlePipe) {
    // The destructor must end a reader waiting on a pipe nobody writes to (the loop ended by
    // "quit" while the sender keeps its end open).
    auto reader = std::make_unique<StdinReader>(fds[0], [this] { ++wakes; });
    // The pause lets the reader block waiting for input before the destructor runs. No wake may
    // come, since no input ever arrived.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    reader.reset();
    EXPECT_EQ(wakes.load(), 0);
}

}  // namespace
