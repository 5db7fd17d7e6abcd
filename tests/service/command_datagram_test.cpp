#include "service_main/command_datagram.h"
#include "service_main/dropped_datagram_log.h"

#include <gtest/gtest.h>

using namespace corvid::service;

namespace {

const std::string kToken = "0123456789abcdef0123456789abcdef";

struct DatagramCase {
    const char *name;
    std::string bytes;
    size_t extraLength;  // how much longer the real datagram was than what was received
    DatagramVerdict verdict;
    std::vector<std::string> lines;
};

class Datagram : public testing::TestWithParam<DatagramCase> {};

TEST_P(Datagram, Parses) {
    const auto &c = GetParam();
    ParsedDatagram p = parse_command_datagram(c.bytes, c.bytes.size() + c.extraLength, kToken);
    EXPECT_EQ(p.verdict, c.verdict);
    EXPECT_EQ(p.lines, c.lines);
}

const DatagramCase kCases[] = {
    {"one_line", kToken + "\nping", 0, DatagramVerdict::Accepted, {"ping"}},
    {"crlf_and_blank_lines", kToken + "\r\nstate\r\n\nchats\n\n", 0, DatagramVerdict::Accepted, {"state", "chats"}},
    {"token_alone", kToken, 0, DatagramVerdict::Accepted, {}},
    {"lines_trimmed", kToken + "\n  send64 1 aGk=  \n", 0, DatagramVerdict::Accepted, {"send64 1 aGk="}},
    {"utf8_text_kept",
     kToken + "\nresolve \xc3\xa9t\xc3\xa9",
     0,
     DatagramVerdict::Accepted,
     {"resolve \xc3\xa9t\xc3\xa9"}},
    {"cut_by_buffer", kToken + "\nsend64 1 AAAA", 10, DatagramVerdict::Cut, {}},
    {"empty", "", 0, DatagramVerdict::Empty, {}},
    {"only_blanks", " \r\n\n", 0, DatagramVerdict::Empty, {}},
    {"old_style_without_token", "ping", 0, DatagramVerdict::MissingToken, {}},
    {"empty_first_line", "\n" + kToken + "\nping", 0, DatagramVerdict::MissingToken, {}},
    {"wrong_token", std::string(32, 'f') + "\nping", 0, DatagramVerdict::WrongToken, {}},
    {"token_one_char_short", kToken.substr(1) + "\nping", 0, DatagramVerdict::WrongToken, {}},
    {"token_with_suffix", kToken + "0\nping", 0, DatagramVerdict::WrongToken, {}},
    {"command_in_token_place", "quit\n" + kToken, 0, DatagramVerdict::WrongToken, {}},
    {"invalid_utf8_byte", kToken + "\nping \xff", 0, DatagramVerdict::InvalidUtf8, {}},
    {"overlong_encoding", kToken + "\n\xc0\xaf", 0, DatagramVerdict::InvalidUtf8, {}},
    {"surrogate_encoded", kToken + "\n\xed\xa0\x80", 0, DatagramVerdict::InvalidUtf8, {}},
    {"truncated_sequence_at_end", kToken + "\nab\xe2\x82", 0, DatagramVerdict::InvalidUtf8, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, Datagram, testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Datagram, NoTokenConfiguredAcceptsNothing) {
    EXPECT_EQ(parse_command_datagram("\nping", 5, "").verdict, DatagramVerdict::MissingToken);
    EXPECT_EQ(parse_command_datagram("x\nping", 6, "").verdict, DatagramVerdict::WrongToken);
}

TEST(Datagram, FullSizeDatagramIsAccepted) {
    std::string big = kToken + "\nsend64 1 " + std::string(kMaxCommandDatagram - kToken.size() - 10, 'A');
    ASSERT_EQ(big.size(), kMaxCommandDatagram);
    ParsedDatagram p = parse_command_datagram(big, big.size(), kToken);
    ASSERT_EQ(p.verdict, DatagramVerdict::Accepted);
    EXPECT_EQ(p.lines.at(0).size(), kMaxCommandDatagram - kToken.size() - 1);
}

}  // namespace

// A flood of dropped datagrams costs at most one log line a second for each reason.
TEST(DroppedDatagramLog, TellsTheFirstDropAtOnceAndCountsTheRestOncePerSecond) {
    DroppedDatagramLog log;
    const auto wrong = DatagramVerdict::WrongToken, missing = DatagramVerdict::MissingToken;
    struct Step {
        DatagramVerdict verdict;
        int64_t at;
        const char *told;  // "": only counted
    } steps[] = {
        {wrong, 0, "cmd datagram dropped: wrong token (40 bytes)"},
        {wrong, 10, ""},
        {missing, 20, "cmd datagram dropped: no token line (40 bytes)"},
        {wrong, 999, ""},
    };
    for (const Step &s : steps) EXPECT_EQ(log.note(s.verdict, 40, s.at), s.told) << s.at;
    EXPECT_EQ(log.nextDueAt(), 1000);
    EXPECT_TRUE(log.takeDue(999).empty());
    EXPECT_EQ(log.takeDue(1000),
              std::vector<std::string>{"cmd datagram dropped: wrong token, 2 more in the last second"});
    // The flood goes on: counted again, told again a second later.
    for (int64_t t = 1000; t < 2000; ++t) EXPECT_EQ(log.note(wrong, 40, t), "");
    EXPECT_EQ(log.takeDue(2000),
              std::vector<std::string>{"cmd datagram dropped: wrong token, 1000 more in the last second"});
    // Quiet for a second: nothing to tell, and the next drop is told at once.
    EXPECT_TRUE(log.takeDue(3000).empty());
    EXPECT_EQ(log.nextDueAt(), -1);
    EXPECT_EQ(log.note(wrong, 7, 3500), "cmd datagram dropped: wrong token (7 bytes)");
    EXPECT_EQ(log.note(missing, 7, 3500), "cmd datagram dropped: no token line (7 bytes)");
}
