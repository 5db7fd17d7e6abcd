// Output channels: the hub-mode event filter, log line cutting and escaping.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <unistd.h>

#include "engine_capture.h"
#include "output_channels.h"

namespace {

// Rewinds to offset 0 and reads until EOF, so the result holds everything written to the file so
// far. The offset is left at the end, so later writes go after the existing text.
std::string slurp(int fd) {
    std::string text;
    lseek(fd, 0, SEEK_SET);
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    return text;
}

// mkstemp replaces the XXXXXX in the writable path buffer and opens the new file. path is declared
// before fd, so it is initialised first. The destructor closes the file and unlinks it.
struct TempFd {
    char path[32] = "/tmp/channels-XXXXXX";
    int fd = mkstemp(path);
    ~TempFd() {
        close(fd);
        unlink(path);
    }
};

struct HubCase {
    const char* line;
    bool passes;
};

class HubFilter : public ::testing::TestWithParam<HubCase> {};

TEST_P(HubFilter, KeepsOnlyTheServiceEvents) {
    EXPECT_EQ(hub_mode_passes(GetParam().line), GetParam().passes) << GetParam().line;
}

// Matching is exact and case-sensitive: "auth_state_x" and "Auth_state" are dropped. Lines whose
// type cannot be read pass through: no type member, an unterminated string, or an empty type.
INSTANTIATE_TEST_SUITE_P(
    Cases, HubFilter,
    ::testing::Values(HubCase{R"({"type":"auth_state","state":"Ready"})", true},
                      HubCase{R"({"type":"chat_unread","chat_id":1})", true},
                      HubCase{R"({"type":"call_update"})", true}, HubCase{R"({"type":"hub_notify_message"})", true},
                      HubCase{R"({"type":"td_error","json":"{}"})", true},
                      HubCase{R"({"type":"backend_ready","client_id":1})", false},
                      HubCase{R"({"type":"backend_run","pid":1})", false}, HubCase{R"({"type":"auth_state_x"})", false},
                      HubCase{R"({"type":"Auth_state"})", false}, HubCase{R"({"kind":"no type member"})", true},
                      HubCase{R"({"type":"unterminated)", true}, HubCase{R"({"type":""})", true}));

// The writer filters by the type its EventLine knows; a line given as text is filtered
// by the type read back from it, with the same outcome for every catalog type.
TEST(HubFilter, TypesPassAsTheirLinesDo) {
    // Walks every catalog type. Only the five service types may pass, both as enum values and as
    // the text EventLine builds.
    for (std::size_t i = 0; i < corvid::kEventTypeCount; ++i) {
        const auto type = static_cast<Event>(i);
        const bool service_reads = type == Event::AuthState || type == Event::ChatUnread || type == Event::CallUpdate ||
                                   type == Event::HubNotifyMessage || type == Event::TdError;
        EXPECT_EQ(hub_mode_passes(type), service_reads) << corvid::event_type_name(type);
        EXPECT_EQ(hub_mode_passes(EventLine(type).line()), service_reads) << corvid::event_type_name(type);
    }
}

// In hub mode backend_ready is dropped and auth_state is kept. In normal mode the need line is
// written with its quote and newline escaped as \" and \n.
TEST(EventLines, HubModeFiltersWritesAndNormalModeWritesAll) {
    TempFd f;
    OutputChannels channels;
    channels.events_fd = f.fd;
    channels.hub_mode = true;
    {
        // The channels apply to emits made inside this block.
        ScopedOutputChannels hub{channels};
        emit_event_json_line(R"({"type":"backend_ready","client_id":1})");
        emit_event_type_state("auth_state", EventMember::State, "Ready");
    }
    channels.hub_mode = false;
    {
        ScopedOutputChannels normal{channels};
        emit_event_type_state("need", EventMember::What, "a\"b\n");
    }
    EXPECT_EQ(slurp(f.fd),
              "{\"type\":\"auth_state\",\"state\":\"Ready\"}\n"
              "{\"type\":\"need\",\"what\":\"a\\\"b\\n\"}\n");
}

// The crash handlers close the events before their fatal line: a line another thread
// writes afterwards would follow it, and readers take the last line for the way the
// backend ended.
TEST(EventLines, TheFatalReportStaysTheLastLine) {
    // A writer thread keeps emitting auth_state lines. After 50 of them the events are closed and
    // the fatal line is written straight to the fd. The test then waits for 50 more emit attempts
    // and one more emit from this thread. None of these may land after the fatal line.
    TempFd f;
    OutputChannels channels;
    channels.events_fd = f.fd;
    ScopedOutputChannels scoped{channels};
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    std::thread writer([&] {
        while (!stop.load()) {
            emit_event_type_state("auth_state", EventMember::State, "Ready");
            written.fetch_add(1);
        }
    });
    while (written.load() < 50) std::this_thread::yield();
    close_events_for_fatal_report();
    const std::string fatal = "{\"type\":\"backend_fatal\",\"kind\":\"signal\"}\n";
    // write_best_effort writes to the fd directly, so it is not stopped by the closed events.
    write_best_effort(f.fd, fatal.data(), fatal.size());
    const int before = written.load();
    while (written.load() < before + 50) std::this_thread::yield();
    // Emitted after the close, this line must not appear in the file.
    emit_event_json_line(R"({"type":"backend_ready","client_id":1})");
    stop.store(true);
    writer.join();
    // Reopening lets the following checks confirm that emits reach the file again.
    reopen_events_after_fatal_report_for_tests();
    const std::string text = slurp(f.fd);
    ASSERT_GE(text.size(), fatal.size());
    EXPECT_EQ(text.substr(text.size() - fatal.size()), fatal);
    // Shows that lines written before the close did reach the file.
    EXPECT_NE(text.find("\"state\":\"Ready\""), std::string::npos);
    emit_event_type_state("auth_state", EventMember::State, "Closed");
    EXPECT_NE(slurp(f.fd).find("Closed"), std::string::npos) << "open again";
}

// The whole line, including its newline, is capped at 2047 bytes: the 10-byte prefix, 2036 x's and
// the newline. The next line starts exactly at offset 2047.
TEST(LogLines, LongEntryIsCutTo2047BytesAndStillEndsItsLine) {
    TempFd f;
    write_line_best_effort(f.fd, "[backend] ", std::string(3000, 'x').c_str());
    write_line_best_effort(f.fd, "[backend] ", "next");
    std::string text = slurp(f.fd);
    ASSERT_EQ(text.size(), 2047u + std::string("[backend] next\n").size());
    EXPECT_EQ(text.substr(2040, 7), "xxxxxx\n");
    EXPECT_EQ(text.substr(2047), "[backend] next\n");
    TempFd g;
    // A null message is written as "(null)" after the prefix.
    write_line_best_effort(g.fd, "[backend] ", nullptr);
    EXPECT_EQ(slurp(g.fd), "[backend] (null)\n");
}

// A newline becomes a literal \n and a carriage return becomes \r. Byte 0x01 becomes \x01, and a
// tab is kept as it is. This keeps injected text from forming a fake line. dbg adds the prefix
// "[backend] " and log_cb(3, ...) adds "[tdlib:3] ".
TEST(LogLines, OutsideTextCannotStartALineOfItsOwn) {
    TempFd f;
    OutputChannels channels;
    channels.log_fd = f.fd;
    {
        ScopedOutputChannels logging{channels};
        dbg("CHAT title=evil\nAUTH_STATE Ready\r\x01\tend");
        log_cb(3, "zuvov\nFATAL x");
    }
    EXPECT_EQ(slurp(f.fd),
              "[backend] CHAT title=evil\\nAUTH_STATE Ready\\r\\x01\tend\n"
              "[tdlib:3] zuvov\\nFATAL x\n");
}

}  // namespace
