// The event writer: one table of lines built member by member (escaping, control
// bytes, 64-bit bounds, member order, nested JSON), and how a built line reaches the
// events file.
#include "event_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <unistd.h>

#include "crash_handlers.h"
#include "output_channels.h"

using namespace std::string_literals;

namespace {

// One expected line. `build` is deferred so each case makes its own EventLine inside the loop, and
// `what` labels a failure.
struct LineCase {
    const char* what;
    std::function<EventLine()> build;
    std::string want;
};

TEST(EventLine, BuildsTheLineMemberByMemberInTheOrderGiven) {
    const LineCase cases[] = {
        {"type alone", [] { return EventLine(Event::TdClosed); }, R"({"type":"td_closed"})"},
        {"plain string",
         [] { return EventLine(Event::ChatTitle).i64(EventMember::ChatId, 1).str(EventMember::Title, "x"); },
         R"({"type":"chat_title","chat_id":1,"title":"x"})"},
        {"empty string is still written", [] { return EventLine(Event::MessagePreview).str(EventMember::Text, ""); },
         R"({"type":"message_preview","text":""})"},
        {"quote and backslash", [] { return EventLine(Event::Need).str(EventMember::What, R"(a"b\c)"); },
         R"({"type":"need","what":"a\"b\\c"})"},
        {"short escapes", [] { return EventLine(Event::Need).str(EventMember::What, "\b\t\n\f\r"); },
         R"({"type":"need","what":"\b\t\n\f\r"})"},
        {"other control bytes as \\u00XX", [] { return EventLine(Event::Need).str(EventMember::What, "\x01\x0b\x1f"); },
         R"({"type":"need","what":"\u0001\u000b\u001f"})"},
        {"NUL inside the value", [] { return EventLine(Event::Need).str(EventMember::What, "a\0b"s); },
         R"({"type":"need","what":"a\u0000b"})"},
        {"DEL and UTF-8 pass as they stand",
         [] { return EventLine(Event::Need).str(EventMember::What, "\x7f\xC3\xA9\xF0\x9F\x98\x80"); },
         "{\"type\":\"need\",\"what\":\"\x7f\xC3\xA9\xF0\x9F\x98\x80\"}"},
        {"broken UTF-8 is not repaired", [] { return EventLine(Event::Need).str(EventMember::What, "\xC3(\xFF"); },
         "{\"type\":\"need\",\"what\":\"\xC3(\xFF\"}"},
        {"64-bit bounds",
         [] {
             // Both int64 bounds must come out in full decimal digits, with the minimum keeping
             // its sign.
             return EventLine(Event::ChatPosition)
                 .i64(EventMember::ChatId, std::numeric_limits<std::int64_t>::min())
                 .i64(EventMember::Order, std::numeric_limits<std::int64_t>::max());
         },
         R"({"type":"chat_position","chat_id":-9223372036854775808,"order":9223372036854775807})"},
        {"32-bit bounds, zero and -1",
         [] {
             // 32-bit values go through i64 unchanged, and -1 stays negative rather than being
             // taken as unset.
             return EventLine(Event::HistoryEnd)
                 .i64(EventMember::Limit, std::numeric_limits<std::int32_t>::min())
                 .i64(EventMember::Count, std::numeric_limits<std::int32_t>::max())
                 .i64(EventMember::Gen, 0)
                 .i64(EventMember::TotalCount, -1);
         },
         R"({"type":"history_end","limit":-2147483648,"count":2147483647,"gen":0,"total_count":-1})"},
        {"unsigned 64-bit maximum",
         [] {
             // The uint64 maximum must print as 18446744073709551615. Through i64 it would come
             // out as -1.
             return EventLine(Event::CallSignaling).u64(EventMember::B64Len, std::numeric_limits<std::uint64_t>::max());
         },
         R"({"type":"call_signaling","b64_len":18446744073709551615})"},
        {"booleans",
         [] {
             // Flags are written as bare true and false, not as numbers or strings.
             return EventLine(Event::ChatNotify)
                 .boolean(EventMember::MutedKnown, true)
                 .boolean(EventMember::Muted, false);
         },
         R"({"type":"chat_notify","muted_known":true,"muted":false})"},
        {"raw arrays, unchanged",
         [] {
             // raw copies its text without escaping, so the caller must pass valid JSON. Writing
             // the same member twice keeps both copies.
             return EventLine(Event::MessageReactions)
                 .raw(EventMember::Reactions, R"([{"emoji":"\"","count":2,"chosen":true}])")
                 .raw(EventMember::Reactions, "[]");
         },
         R"({"type":"message_reactions","reactions":[{"emoji":"\"","count":2,"chosen":true}],"reactions":[]})"},
        {"error with its message", [] { return EventLine(Event::ProxyStateError).error(400, "Bad \"proxy\"\n"); },
         R"({"type":"proxy_state_error","code":400,"message":"Bad \"proxy\"\n"})"},
        {"error without a message has no message member",
         [] { return EventLine(Event::PinError).i64(EventMember::ChatId, 5).error(-1, ""); },
         R"({"type":"pin_error","chat_id":5,"code":-1})"},
        {"order as added, a repeated key kept twice",
         [] {
             // No member is merged or deduplicated: Id written twice appears twice, in the order
             // added.
             return EventLine(Event::User).i64(EventMember::Id, 1).str(EventMember::Name, "2").i64(EventMember::Id, 3);
         },
         R"({"type":"user","id":1,"name":"2","id":3})"},
    };
    for (const LineCase& c : cases) EXPECT_EQ(c.build().line(), c.want) << c.what;
}

// The catalog lists each type's members and their kinds. A member outside the type's row,
// or written by the method of another kind, is still written (nothing is lost) but
// counted; the backend tests fail on any count (guard/event_member_guard.cpp).
TEST(EventLine, MembersTheCatalogDoesNotListForTheTypeAreCounted) {
    // `faults` is how many member faults building the line should count. `last` is
    // "<type>.<member>" of the last one, or "" when there are none.
    struct FaultCase {
        const char* what;
        std::function<EventLine()> build;
        std::size_t faults;
        const char* last;  // "<type>.<member>" of the last fault
        std::string want;
    };
    // error() writes two members, code and message. On a type that carries neither, it counts 2
    // faults, and the last one is chat_title.message.
    const FaultCase cases[] = {
        {"listed members of their kinds",
         [] { return EventLine(Event::ChatTitle).i64(EventMember::ChatId, 1).str(EventMember::Title, "x"); }, 0, "",
         R"({"type":"chat_title","chat_id":1,"title":"x"})"},
        {"the error tail where the type has it",
         [] { return EventLine(Event::PinError).i64(EventMember::ChatId, 5).error(400, "x"); }, 0, "",
         R"({"type":"pin_error","chat_id":5,"code":400,"message":"x"})"},
        {"a member another type carries", [] { return EventLine(Event::ChatTitle).i64(EventMember::Pid, 7); }, 1,
         "chat_title.pid", R"({"type":"chat_title","pid":7})"},
        {"a listed id written as text", [] { return EventLine(Event::ChatTitle).str(EventMember::ChatId, "5"); }, 1,
         "chat_title.chat_id", R"({"type":"chat_title","chat_id":"5"})"},
        {"a 32-bit count written unsigned", [] { return EventLine(Event::ChatOnlineCount).u64(EventMember::Count, 3); },
         1, "chat_online_count.count", R"({"type":"chat_online_count","count":3})"},
        {"a flag written as a number", [] { return EventLine(Event::ChatMuteToggled).i64(EventMember::Muted, 1); }, 1,
         "chat_mute_toggled.muted", R"({"type":"chat_mute_toggled","muted":1})"},
        {"a list written as text", [] { return EventLine(Event::MessagesDeleted).str(EventMember::MessageIds, "1"); },
         1, "messages_deleted.message_ids", R"({"type":"messages_deleted","message_ids":"1"})"},
        {"the error tail on a type without it", [] { return EventLine(Event::ChatTitle).error(400, "x"); }, 2,
         "chat_title.message", R"({"type":"chat_title","code":400,"message":"x"})"},
    };
    // Clears faults counted by earlier tests, so the first case sees only its own.
    take_event_member_faults();
    for (const FaultCase& c : cases) {
        // Faults are counted while the line is built, so the line is built before they are taken.
        const std::string line = c.build().line();
        std::string last;
        // Taking the count also resets it: the zero-fault cases sit between faulting ones and
        // still expect 0.
        EXPECT_EQ(take_event_member_faults(&last), c.faults) << c.what;
        EXPECT_EQ(last, c.last) << c.what;
        EXPECT_EQ(line, c.want) << c.what;
    }
}

// line() may be called repeatedly without changing the builder, later members are appended after
// it, and type() keeps the type given at construction.
TEST(EventLine, LineCanBeTakenMoreThanOnceAndGrowsAfter) {
    EventLine e(Event::SendOk);
    e.i64(EventMember::ChatId, 7);
    EXPECT_EQ(e.line(), R"({"type":"send_ok","chat_id":7})");
    EXPECT_EQ(e.line(), R"({"type":"send_ok","chat_id":7})");
    e.i64(EventMember::MessageId, 9);
    EXPECT_EQ(e.line(), R"({"type":"send_ok","chat_id":7,"message_id":9})");
    EXPECT_EQ(e.type(), Event::SendOk);
}

std::string slurp(int fd) {
    std::string text;
    // Reads from the start, since emit_event left the offset at the end of what it wrote.
    lseek(fd, 0, SEEK_SET);
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    return text;
}

// Publishes an events file of its own as the process's output channels and
// restores the ones published before.
struct EventsFile : ::testing::Test {
    // mkstemp replaces the XXXXXX in place and opens the file. A failure shows as fd < 0, which
    // SetUp checks.
    char path[32] = "/tmp/eventline-XXXXXX";
    int fd = mkstemp(path);
    // Taken at construction, before SetUp publishes this fixture's channels, so TearDown can put
    // back whatever was in effect.
    OutputChannels saved = published_output_channels();
    OutputChannels channels;
    void SetUp() override {
        ASSERT_GE(fd, 0);
        channels.events_fd = fd;
        publish_output_channels(channels);
    }
    void TearDown() override {
        publish_output_channels(saved);
        close(fd);
        unlink(path);
    }
    // Publishes again after changing the flag, so later emits see the new mode.
    void set_hub_mode(bool on) {
        channels.hub_mode = on;
        publish_output_channels(channels);
    }
};

// In hub mode, the chat_title line never reaches the file while chat_unread does. After hub mode
// ends, chat_title is written, with the newline in its title escaped so one event stays one line.
TEST_F(EventsFile, BuiltLinesGoThroughTheHubFilterOneLinePerEvent) {
    set_hub_mode(true);
    emit_event(EventLine(Event::ChatTitle).i64(EventMember::ChatId, 1).str(EventMember::Title, "x"));
    emit_event(EventLine(Event::ChatUnread).i64(EventMember::ChatId, 1).i64(EventMember::UnreadCount, 2));
    set_hub_mode(false);
    emit_event(EventLine(Event::ChatTitle).i64(EventMember::ChatId, 1).str(EventMember::Title, "a\nb"));
    EXPECT_EQ(slurp(fd),
              "{\"type\":\"chat_unread\",\"chat_id\":1,\"unread_count\":2}\n"
              "{\"type\":\"chat_title\",\"chat_id\":1,\"title\":\"a\\nb\"}\n");
}

// A type given as text is written only if the catalog knows it. An unknown name, an empty name and
// one holding a quote are all dropped, leaving only connection_state in the file.
TEST_F(EventsFile, TypeGivenAsTextIsWrittenOnlyWhenTheCatalogHasIt) {
    emit_event_type_state("auth_state_x", EventMember::State, "Ready");
    emit_event_type_state("", EventMember::State, "Ready");
    emit_event_type_state("need\",\"x", EventMember::What, "code");
    emit_event_type_state("connection_state", EventMember::State, "ready");
    EXPECT_EQ(slurp(fd), "{\"type\":\"connection_state\",\"state\":\"ready\"}\n");
}

}  // namespace
