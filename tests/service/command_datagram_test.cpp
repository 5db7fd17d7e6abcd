/*
 * Tests parse_command_datagram, which checks a sealed command datagram's length, seal, run,
 * session counter and UTF-8 before splitting its body into trimmed, non-blank lines. A table of
 * cases runs through one parameterised test, and further tests run several datagrams through one
 * DatagramKeys, whose counters carry replay state from call to call. CommandReplayGuard keeps a
 * bounded number of sessions and forgets the least recently used one first. DroppedDatagramLog
 * turns refused datagrams into at most one log line per reason per second.
 */
#include "service_main/command_datagram.h"
#include "service_main/dropped_datagram_log.h"

#include "common/service_command_seal.h"

#include <gtest/gtest.h>

using namespace corvid::service;

namespace {

// Fixed key, run id and session id; sealed() and keys() default to them, so each case changes only
// the part it tests.
const std::string kToken = "0123456789abcdef0123456789abcdef";
const std::string kRun = "5eed0000000000000000000000000001";
const std::string kSession(32, 'a');

// Seals the body for the given run, session and counter under the token; the tests only look at
// the result through the parser.
std::string sealed(uint64_t counter, const std::string &body, const std::string &session = kSession,
                   const std::string &run = kRun, const std::string &token = kToken) {
    return corvid::seal_service_command(token, {run, session, counter}, body);
}

// Each call gives fresh, empty counters, so every case and test starts with no counter taken.
DatagramKeys keys(const std::string &token = kToken) { return DatagramKeys{token, kRun, {}}; }

struct DatagramCase {
    const char *name;
    std::string bytes;
    size_t extraLength;    // how much longer the real datagram was than what was received
    uint64_t takenBefore;  // the highest counter of kSession taken before it; 0: none
    DatagramVerdict verdict;
    std::vector<std::string> lines;
};

class Datagram : public testing::TestWithParam<DatagramCase> {};

TEST_P(Datagram, Parses) {
    const auto &c = GetParam();
    DatagramKeys k = keys();
    // A counter is taken first so the replay cases have a highest counter to compare with; it must
    // be accepted, since the counters start empty.
    if (c.takenBefore > 0) {
        ASSERT_TRUE(k.counters.accept(kSession, c.takenBefore));
    }
    // The real length is passed apart from the bytes: when it exceeds what was received, as in
    // cut_by_buffer with 10 extra bytes, the verdict is Cut.
    ParsedDatagram p = parse_command_datagram(c.bytes, c.bytes.size() + c.extraLength, k);
    EXPECT_EQ(p.verdict, c.verdict);
    EXPECT_EQ(p.lines, c.lines);
}

// kGood carries counter 5; kAltered keeps its length but changes its last five bytes, so only the
// MAC check can refuse it.
const std::string kGood = sealed(5, "state\nchats");
const std::string kAltered = kGood.substr(0, kGood.size() - 5) + "quit\n";

// Counter 5 is accepted when 4 or 1 was the highest taken and Replayed when 5 or 6 was; another
// session's history does not count. CR, blank lines and surrounding spaces are dropped from the
// lines.
const DatagramCase kCases[] = {
    {"one_line", sealed(1, "ping"), 0, 0, DatagramVerdict::Accepted, {"ping"}},
    {"crlf_and_blank_lines",
     sealed(1, "\r\nstate\r\n\nchats\n\n"),
     0,
     0,
     DatagramVerdict::Accepted,
     {"state", "chats"}},
    {"empty_body", sealed(1, ""), 0, 0, DatagramVerdict::Accepted, {}},
    {"lines_trimmed", sealed(1, "  send64 1 aGk=  \n"), 0, 0, DatagramVerdict::Accepted, {"send64 1 aGk="}},
    {"utf8_text_kept",
     sealed(1, "resolve \xc3\xa9t\xc3\xa9"),
     0,
     0,
     DatagramVerdict::Accepted,
     {"resolve \xc3\xa9t\xc3\xa9"}},
    {"counter_above_the_highest", kGood, 0, 4, DatagramVerdict::Accepted, {"state", "chats"}},
    {"counters_may_skip", kGood, 0, 1, DatagramVerdict::Accepted, {"state", "chats"}},
    {"another_sessions_counter", sealed(1, "ping", std::string(32, 'b')), 0, 9, DatagramVerdict::Accepted, {"ping"}},
    {"replayed", kGood, 0, 5, DatagramVerdict::Replayed, {}},
    {"older_counter", kGood, 0, 6, DatagramVerdict::Replayed, {}},
    {"sealed_for_another_run", sealed(1, "ping", kSession, std::string(32, 'c')), 0, 0, DatagramVerdict::OtherRun, {}},
    {"wrong_token", sealed(1, "ping", kSession, kRun, std::string(32, 'f')), 0, 0, DatagramVerdict::WrongMac, {}},
    {"body_altered", kAltered, 0, 0, DatagramVerdict::WrongMac, {}},
    {"body_cut_short", kGood.substr(0, kGood.size() - 1), 0, 0, DatagramVerdict::WrongMac, {}},
    {"cut_by_buffer", kGood, 10, 0, DatagramVerdict::Cut, {}},
    {"token_in_clear", kToken + "\nping", 0, 0, DatagramVerdict::NotSealed, {}},
    {"token_alone", kToken, 0, 0, DatagramVerdict::NotSealed, {}},
    {"command_alone", "ping", 0, 0, DatagramVerdict::NotSealed, {}},
    {"seal_cut_in_its_head", kGood.substr(0, 60), 0, 0, DatagramVerdict::NotSealed, {}},
    {"empty", "", 0, 0, DatagramVerdict::Empty, {}},
    {"only_blanks", " \r\n\n", 0, 0, DatagramVerdict::Empty, {}},
    {"invalid_utf8_byte", sealed(1, "ping \xff"), 0, 0, DatagramVerdict::InvalidUtf8, {}},
    {"overlong_encoding", sealed(1, "\xc0\xaf"), 0, 0, DatagramVerdict::InvalidUtf8, {}},
    {"surrogate_encoded", sealed(1, "\xed\xa0\x80"), 0, 0, DatagramVerdict::InvalidUtf8, {}},
    {"truncated_sequence_at_end", sealed(1, "ab\xe2\x82"), 0, 0, DatagramVerdict::InvalidUtf8, {}},
};

// Each instance is named after its case's name.
INSTANTIATE_TEST_SUITE_P(Cases, Datagram, testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The same datagram twice, and a datagram overtaken by a later one: each is taken once, the
// late one not at all.
TEST(Datagram, ACounterIsTakenOnceAndNeverAfterALaterOne) {
    DatagramKeys k = keys();
    const std::string third = sealed(3, "chats"), fourth = sealed(4, "state");
    // Counter 4 is taken; the same datagram again is Replayed, and so is counter 3, because 4 is
    // already higher.
    EXPECT_EQ(parse_command_datagram(fourth, fourth.size(), k).verdict, DatagramVerdict::Accepted);
    EXPECT_EQ(parse_command_datagram(fourth, fourth.size(), k).verdict, DatagramVerdict::Replayed);
    EXPECT_EQ(parse_command_datagram(third, third.size(), k).verdict, DatagramVerdict::Replayed);
    // A refused datagram moves nothing: the next counter is still taken.
    const std::string fifth = sealed(5, "ping");
    // The forgery keeps the length but swaps the last four bytes; its WrongMac must leave the
    // counters alone, so counter 5 is still accepted after it.
    const std::string forged = fifth.substr(0, fifth.size() - 4) + "quit";
    EXPECT_EQ(parse_command_datagram(forged, forged.size(), k).verdict, DatagramVerdict::WrongMac);
    EXPECT_EQ(parse_command_datagram(fifth, fifth.size(), k).verdict, DatagramVerdict::Accepted);
    // A new run of the service takes nothing sealed for this one.
    DatagramKeys next{kToken, std::string(32, 'd'), {}};
    EXPECT_EQ(parse_command_datagram(fifth, fifth.size(), next).verdict, DatagramVerdict::OtherRun);
}

TEST(Datagram, NoTokenConfiguredAcceptsNothing) {
    // With an empty token configured, even a datagram sealed with kToken is refused as WrongMac,
    // and plain text is still NotSealed.
    DatagramKeys k = keys("");
    const std::string good = sealed(1, "ping");
    EXPECT_EQ(parse_command_datagram(good, good.size(), k).verdict, DatagramVerdict::WrongMac);
    EXPECT_EQ(parse_command_datagram("\nping", 5, k).verdict, DatagramVerdict::NotSealed);
}

TEST(Datagram, FullSizeDatagramIsAccepted) {
    // The space left after sealing the prefix, so the padded datagram comes out at exactly
    // kMaxCommandDatagram; its one line is the 9 bytes of "send64 1 " plus that room.
    const size_t room = kMaxCommandDatagram - sealed(1, "send64 1 ").size();
    const std::string big = sealed(1, "send64 1 " + std::string(room, 'A'));
    ASSERT_EQ(big.size(), kMaxCommandDatagram);
    DatagramKeys k = keys();
    ParsedDatagram p = parse_command_datagram(big, big.size(), k);
    ASSERT_EQ(p.verdict, DatagramVerdict::Accepted);
    EXPECT_EQ(p.lines.at(0).size(), 9 + room);
}

// Sessions are kept up to a bound; the one unused longest is forgotten first.
TEST(CommandReplayGuard, KeepsTheRecentSessionsWithinItsBound) {
    // All kMaxSessions slots are filled at counter 10; reusing id(0) at 11 makes id(1) least
    // recent, so adding id(1000) forgets id(1) and its counter 10 is taken again, while id(0) at
    // 11 and id(2) at 10 stay replays.
    CommandReplayGuard guard;
    // Thirty-one 'a's, the last digit of i and then i in decimal, so every index gives its own id;
    // for example 12 gives the digit 2 followed by "12".
    const auto id = [](size_t i) { return std::string(31, 'a') + char('0' + i % 10) + std::to_string(i); };
    for (size_t i = 0; i < CommandReplayGuard::kMaxSessions; ++i) ASSERT_TRUE(guard.accept(id(i), 10));
    ASSERT_TRUE(guard.accept(id(0), 11));  // session 0 used again: session 1 is now the oldest
    ASSERT_TRUE(guard.accept(id(1000), 1));
    EXPECT_EQ(guard.sessions(), CommandReplayGuard::kMaxSessions);
    EXPECT_FALSE(guard.accept(id(0), 11)) << "a recent session was forgotten";
    EXPECT_FALSE(guard.accept(id(2), 10)) << "a kept session was forgotten";
    EXPECT_TRUE(guard.accept(id(1), 10)) << "the oldest session was kept beyond the bound";
}

}  // namespace

// A flood of dropped datagrams costs at most one log line a second for each reason.
TEST(DroppedDatagramLog, TellsTheFirstDropAtOnceAndCountsTheRestOncePerSecond) {
    // The first drop of each reason is told at once with its size; later drops of that reason are
    // only counted until a second after it was told, so the wrong-MAC drops at 10 and 999 are
    // reported at 1000 as two more.
    DroppedDatagramLog log;
    const auto wrong = DatagramVerdict::WrongMac, missing = DatagramVerdict::NotSealed;
    struct Step {
        DatagramVerdict verdict;
        int64_t at;
        const char *told;  // "": only counted
    } steps[] = {
        {wrong, 0, "cmd datagram dropped: wrong MAC (40 bytes)"},
        {wrong, 10, ""},
        {missing, 20, "cmd datagram dropped: not sealed (40 bytes)"},
        {wrong, 999, ""},
    };
    // note returns the line to log now, or an empty string when the drop is only counted.
    for (const Step &s : steps) EXPECT_EQ(log.note(s.verdict, 40, s.at), s.told) << s.at;
    EXPECT_EQ(log.nextDueAt(), 1000);
    EXPECT_TRUE(log.takeDue(999).empty());
    EXPECT_EQ(log.takeDue(1000),
              std::vector<std::string>{"cmd datagram dropped: wrong MAC, 2 more in the last second"});
    // The flood goes on: counted again, told again a second later.
    for (int64_t t = 1000; t < 2000; ++t) EXPECT_EQ(log.note(wrong, 40, t), "");
    EXPECT_EQ(log.takeDue(2000),
              std::vector<std::string>{"cmd datagram dropped: wrong MAC, 1000 more in the last second"});
    // Quiet for a second: nothing to tell, and the next drop is told at once.
    EXPECT_TRUE(log.takeDue(3000).empty());
    EXPECT_EQ(log.nextDueAt(), -1);
    EXPECT_EQ(log.note(wrong, 7, 3500), "cmd datagram dropped: wrong MAC (7 bytes)");
    EXPECT_EQ(log.note(missing, 7, 3500), "cmd datagram dropped: not sealed (7 bytes)");
}
