// The command frame: bytes to lines (with the input cap) and lines to commands.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "command_frame.h"
#include "command_loop.h"
#include "engine_capture.h"
#include "engine_state.h"
#include "output_channels.h"
#include "topic_hooks.h"

namespace {

// One framing scenario: chunks are handed to frame_input in order, one per simulated read; lines
// lists the finished lines expected from all of them, and held is what the pending buffer must
// still contain after the last chunk.
struct FrameCase {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> lines;  // "<overlong>" for a dropped line
    std::string held;                // what stays pending
};

// Frames every chunk through one pending buffer and one discarding flag, so a line or an overlong
// run can span chunks. Each finished InputLine is turned into its text, or into "<overlong>" when
// flagged, so the cases compare plain strings. The caller passes pending in, to check what stays
// unfinished.
std::vector<std::string> frame_all(const std::vector<std::string>& chunks, std::string& pending, size_t cap) {
    // The flag lives only for this call: it carries between the chunks of one case but never
    // between cases.
    bool discarding = false;
    std::vector<InputLine> lines;
    for (const auto& c : chunks) frame_input(pending, discarding, c, lines, cap);
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(l.overlong ? "<overlong>" : l.text);
    return out;
}

class Framing : public ::testing::TestWithParam<FrameCase> {};

// Each case frames its chunks with a cap of 16 bytes, so "0123456789abcdef" (16 bytes) passes
// whole while "0123456789abcdefX" (17 bytes) is dropped as overlong; the cap-related cases below
// are built around that value.
TEST_P(Framing, SplitsAtLineFeedsAndCapsLines) {
    std::string pending;
    EXPECT_EQ(frame_all(GetParam().chunks, pending, 16), GetParam().lines);
    EXPECT_EQ(pending, GetParam().held);
}

// Each case is named by its name field through the final lambda. The cases show that an
// unterminated line stays pending, that an overlong line is reported once it passes the cap even
// with no line feed yet and leaves nothing held, and that carriage returns and NUL bytes are left
// in the line for later stages.
INSTANTIATE_TEST_SUITE_P(
    Cases, Framing,
    ::testing::Values(FrameCase{"QuitThenPingInOneWrite", {"quit\nping\n"}, {"quit", "ping"}, ""},
                      FrameCase{"LineSplitAcrossReads", {"pi", "ng\nsta", "te\n"}, {"ping", "state"}, ""},
                      FrameCase{"NoLineFeedBeforeEof", {"ping\nquit"}, {"ping"}, "quit"},
                      FrameCase{"CrStaysForTrim", {" quit \r\n"}, {" quit \r"}, ""},
                      FrameCase{"EmptyLinesKept", {"\n\n"}, {"", ""}, ""},
                      FrameCase{"NulBytesStayInLine", {std::string("a\0b\n", 4)}, {std::string("a\0b", 3)}, ""},
                      FrameCase{"ExactlyAtCap", {"0123456789abcdef\n"}, {"0123456789abcdef"}, ""},
                      FrameCase{"OneOverCapWithLineFeed", {"0123456789abcdefX\nping\n"}, {"<overlong>", "ping"}, ""},
                      FrameCase{"OverlongAcrossReadsDroppedToItsLineFeed",
                                {"0123456789", "abcdefXYZ", "more and more", "tail\nping\n"},
                                {"<overlong>", "ping"},
                                ""},
                      FrameCase{"OverlongWithoutLineFeedHoldsNothing", {"0123456789abcdefXYZ"}, {"<overlong>"}, ""}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

// Captures what the frame prints on standard output while `fn` runs.
template <typename Fn>
std::string capture_stdout(Fn fn) {
    // Pushes out anything already buffered, so text written before the swap is not captured into
    // the file.
    fflush(stdout);
    char path[] = "/tmp/frame-out-XXXXXX";
    int fd = mkstemp(path);
    // Keeps a copy of the real standard output so descriptor 1 can be put back after fn.
    int saved = dup(1);
    dup2(fd, 1);
    fn();
    dup2(saved, 1);
    close(saved);
    std::string out;
    // fd and the redirected descriptor 1 share one file offset, which the writes left at the end;
    // rewinding is needed to read the text back.
    lseek(fd, 0, SEEK_SET);
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    close(fd);
    unlink(path);
    return out;
}

// A global, because a handler is a plain function pointer and cannot capture; each test case
// clears it before running.
std::string g_ran;  // which handler ran, with its argument

// Records its run; the login gate is the frame's, not the handler's.
void record_chats(EngineState&, const std::string& rest) { g_ran = "chats[" + rest + "]"; }

// auth_state is stored in st.auth.state before the line runs; stdout_text and ran are the expected
// reply and handler record, and quits says whether the line must end the loop.
struct LineCase {
    const char* name;
    std::string line;
    int auth_state;
    std::string stdout_text;
    std::string ran;
    bool quits;
};

class Lines : public ::testing::TestWithParam<LineCase> {};

TEST_P(Lines, RunsTheRightCommand) {
    const LineCase& tc = GetParam();
    EngineState st;
    st.auth.state = tc.auth_state;
    st.host.td_client_id = 7;
    TopicHooks hooks;
    // Only Chats gets a handler, so a protocol word with none, such as send64, must answer ERR
    // unknown_command.
    hooks.set_command(Command::Chats, &record_chats);
    ScopedOutputChannels out_channels{OutputChannels{}};
    g_ran.clear();
    LineResult result = LineResult::Ran;
    std::string out = capture_stdout([&] { result = run_command_line(st, hooks, InputLine{tc.line, false}); });
    EXPECT_EQ(out, tc.stdout_text);
    EXPECT_EQ(g_ran, tc.ran);
    // Quitting is checked two ways: the returned LineResult and st.input.keep_running, which must
    // be false exactly when the line quits.
    EXPECT_EQ(result == LineResult::Quit, tc.quits);
    EXPECT_EQ(st.input.keep_running, !tc.quits);
}

// The cases show that blanks and a trailing CR around the line are trimmed, that the word ends
// only at a space (a tab stays part of it), that words are case-sensitive, and that the rest is
// trimmed before reaching the handler ("chats   20  " gives "20"). NUL and UTF-8 checks come
// before dispatch: "ping\0x" gets a bad_line error, not PONG. Under auth state 5 the gated chats
// handler runs; under 2 it is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, Lines,
    ::testing::Values(
        LineCase{"Quit", "quit", 0, "BYE\n", "", true},
        LineCase{"QuitWithBlanksAndCr", " \tquit \r", 0, "BYE\n", "", true},
        LineCase{"QuitWithTextIsUnknown", "quit now", 0, "ERR unknown_command\n", "", false},
        LineCase{"PingIgnoresRest", "ping   extra words", 0, "PONG\n", "", false},
        LineCase{"TabAfterWordIsPartOfIt", "ping\tnow", 0, "ERR unknown_command\n", "", false},
        LineCase{"UpperCaseWordIsUnknown", "PING", 0, "ERR unknown_command\n", "", false},
        LineCase{"GarbageWord", "\x01\x02 x", 0, "ERR unknown_command\n", "", false},
        LineCase{"BlankLineSkipped", " \r", 0, "", "", false},
        LineCase{"NulByteRefused", std::string("ping\0", 5) + "x", 0, "ERR bad_line nul_byte\n", "", false},
        LineCase{"InvalidUtf8Refused", "chats \xc3\x28", 5, "ERR bad_line invalid_utf8\n", "", false},
        LineCase{"OverlongUtf8Refused", "chats \xc0\xaf", 5, "ERR bad_line invalid_utf8\n", "", false},
        LineCase{"ValidUtf8Passes", "chats \xc3\xa9\xf0\x9f\x98\x80", 5, "", "chats[\xc3\xa9\xf0\x9f\x98\x80]", false},
        LineCase{"GatedBeforeReady", "chats 20", 2, "ERR not_ready\n", "", false},
        LineCase{"GatedWhenReadyRestTrimmed", "chats   20  ", 5, "", "chats[20]", false},
        LineCase{"ProtocolWordWithoutHandler", "send64 1 aGk=", 5, "ERR unknown_command\n", "", false},
        LineCase{"StateWritesNoReply", "state", 0, "", "", false}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// An InputLine with empty text but the overlong flag set still gets the reply, so the reply
// follows the flag alone.
TEST(CommandFrame, OverlongLineGetsAnErrorReply) {
    EngineState st;
    TopicHooks hooks;
    ScopedOutputChannels out_channels{OutputChannels{}};
    std::string out = capture_stdout([&] { run_command_line(st, hooks, InputLine{"", true}); });
    EXPECT_EQ(out, "ERR line_too_long\n");
}

// A refused line is an event too: in quiet mode the reply above reaches nobody, and the
// interface gives a refused send's text back by its command and chat.
TEST(CommandFrame, RefusedLinesAreToldAsEvents) {
    // big alone is kMaxCommandLineBytes long, so each line that carries it, with its command word
    // in front, runs past that limit, the number the events report as limit.
    const std::string big(kMaxCommandLineBytes, 'A');
    const std::string limit = std::to_string(kMaxCommandLineBytes);
    struct Case {
        const char* name;
        std::string bytes;  // what arrives on standard input, line feed included
        std::string event;
    } cases[] = {
        {"OverlongSend", "send64 -1001234 " + big + "\n",
         R"({"type":"command_refused","command":"send64","chat_id":-1001234,"error":"line_too_long","limit":)" + limit +
             "}"},
        {"OverlongSendWithReply", "send64 42 7 " + big + "\n",
         R"({"type":"command_refused","command":"send64","chat_id":42,"error":"line_too_long","limit":)" + limit + "}"},
        // The first argument runs past the kept bytes: no chat id is guessed from its start.
        {"OverlongFirstArgument", "send64 " + big + "\n",
         R"({"type":"command_refused","command":"send64","error":"line_too_long","limit":)" + limit + "}"},
        {"OverlongUnknownWord", "frobnicate 5 " + big + "\n",
         R"({"type":"command_refused","error":"line_too_long","limit":)" + limit + "}"},
        {"InvalidUtf8", "edit64 42 7 \xff\n",
         R"({"type":"command_refused","command":"edit64","chat_id":42,"error":"invalid_utf8"})"},
        {"NulByteInTheChatId", std::string("send64 4\0 2 aGk=\n", 17),
         R"({"type":"command_refused","command":"send64","error":"nul_byte"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture per case, so events from earlier cases are not counted.
        EngineCapture capture;
        std::string pending;
        bool discarding = false;
        std::vector<InputLine> lines;
        // No cap is passed here, unlike in frame_all, so the limit in force is the one the events
        // report.
        frame_input(pending, discarding, c.bytes, lines);
        // Every bytes string ends in exactly one line feed, so each case must yield exactly one
        // line, overlong or not.
        ASSERT_EQ(lines.size(), 1u);
        TopicHooks hooks;
        run_command_line(capture.st, hooks, lines[0]);
        EXPECT_EQ(capture.events(), (std::vector<std::string>{c.event}));
    }
}

// With verbose_stdout off, replies (PONG, BYE, OK, ERR, TD_ERROR) are dropped while AUTH_STATE,
// NEED and BACKEND_READY lines still print. "OKAY" also prints, so the drop does not go by a bare
// "OK" prefix.
TEST(CommandFrame, QuietModeDropsRepliesButNotStatusLines) {
    OutputChannels quiet;
    quiet.verbose_stdout = false;
    ScopedOutputChannels quiet_channels{quiet};
    std::string out = capture_stdout([] {
        print_line("PONG");
        print_line("BYE");
        print_line("OK chats");
        print_line("ERR not_ready");
        print_line("TD_ERROR {}");
        print_line("AUTH_STATE Ready");
        print_line("NEED phone");
        print_line("BACKEND_READY client_id=1");
        print_line("OKAY");
    });
    EXPECT_EQ(out, "AUTH_STATE Ready\nNEED phone\nBACKEND_READY client_id=1\nOKAY\n");
}

// run_pass_lines stops at quit: the first ping answers, quit prints BYE, and the third line gets
// no reply.
TEST(CommandFrame, QuitDropsTheLinesAfterItInThePass) {
    EngineState st;
    TopicHooks hooks;
    ScopedOutputChannels out_channels{OutputChannels{}};
    std::vector<InputLine> lines = {{"ping", false}, {"quit", false}, {"ping", false}};
    std::string out = capture_stdout([&] { run_pass_lines(st, hooks, lines); });
    EXPECT_EQ(out, "PONG\nBYE\n");
    EXPECT_FALSE(st.input.keep_running);
}

// Events go to a temporary file through events_fd. The channels are built from st.output inside
// their own block, which closes before the file is read back. The extra word after state is
// ignored.
TEST(CommandFrame, StateWritesReadyAndAuthStateEvents) {
    char path[] = "/tmp/frame-events-XXXXXX";
    int fd = mkstemp(path);
    EngineState st;
    st.output.events_fd = fd;
    st.host.td_client_id = 3;
    st.auth.state = kAuthWaitPhoneNumber;
    TopicHooks hooks;
    {
        ScopedOutputChannels out_channels{st.output};
        run_command_line(st, hooks, InputLine{"state please", false});
    }
    std::string text;
    lseek(fd, 0, SEEK_SET);
    char buf[512];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    close(fd);
    unlink(path);
    // The events are one JSON object per line, backend_ready first with the client id, then
    // auth_state with the state's name.
    EXPECT_EQ(text,
              "{\"type\":\"backend_ready\",\"client_id\":3}\n"
              "{\"type\":\"auth_state\",\"state\":\"WaitPhoneNumber\"}\n");
}

// Walks every Command from 0 to kCommandCount - 1, checking that each word is unique and maps back
// to its own command. It counts 54 words, 40 of them needing a ready state; changing the catalog
// means changing these numbers.
TEST(CommandFrame, EveryCatalogWordIsUniqueAndGatesMatchTheProtocol) {
    int gated = 0;
    std::set<std::string> words;
    for (std::size_t i = 0; i < corvid::kCommandCount; ++i) {
        const auto command = static_cast<Command>(i);
        const std::string word(corvid::command_word(command));
        EXPECT_TRUE(words.insert(word).second) << word;
        EXPECT_EQ(corvid::command_from_word(word), command) << word;
        gated += corvid::command_needs_ready(command) ? 1 : 0;
    }
    EXPECT_EQ(words.size(), 54u);
    EXPECT_EQ(gated, 40);
    EXPECT_FALSE(corvid::command_from_word("no_such_command").has_value());
}

}  // namespace
