// Tables of cases for the backend's byte-string helpers.
#include "json_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// trim strips only space, tab, CR and LF from both ends. Vertical tab and form feed count as
// content, so "\va\v" comes back whole. Inner runs, such as the two spaces in "a  b", are kept.
TEST(JsonText, TrimRemovesOnlyTheFourBlanks) {
    struct Case {
        std::string in, want;
    };
    const Case cases[] = {
        {"\t a b \r\n", "a b"}, {" \t\r\n ", ""}, {"", ""}, {"\va\v", "\va\v"},  // vertical tab is not a blank
        {"\fx ", "\fx"},                                                         // nor is form feed
        {"  x\0y  "s, "x\0y"s},                                                  // NUL bytes inside stay
        {"a  b", "a  b"},
    };
    for (const auto& c : cases) EXPECT_EQ(trim(c.in), c.want) << c.in;
}

// split_once cuts at the first separator only, so in "send64 1 2 QQ==" the later spaces stay in
// the tail. With no separator it returns false, yet it still sets head to the whole input and tail
// to empty.
TEST(JsonText, SplitOnceAtFirstSeparator) {
    struct Case {
        std::string in;
        char sep;
        bool found;
        std::string head, tail;
    };
    const Case cases[] = {
        {"open 5", ' ', true, "open", "5"}, {"open ", ' ', true, "open", ""},
        {"open", ' ', false, "open", ""},   {"send64 1 2 QQ==", ' ', true, "send64", "1 2 QQ=="},
        {" lead", ' ', true, "", "lead"},   {"", ' ', false, "", ""},
    };
    for (const auto& c : cases) {
        // Both outputs start as "stale", so each row proves that split_once overwrites them, on
        // the not-found path as well.
        std::string head = "stale", tail = "stale";
        EXPECT_EQ(split_once(c.in, c.sep, head, tail), c.found) << c.in;
        EXPECT_EQ(head, c.head) << c.in;
        EXPECT_EQ(tail, c.tail) << c.in;
    }
}

// Here head is the same string as the input, and the tail "+123" must still come out right. So
// split_once may not read its input after it has assigned head.
TEST(JsonText, SplitOnceMayWriteIntoItsOwnInput) {
    std::string line = "phone +123";
    std::string tail;
    EXPECT_TRUE(split_once(line, ' ', line, tail));
    EXPECT_EQ(line, "phone");
    EXPECT_EQ(tail, "+123");
}

// Command arguments: words split at spaces only (a tab stays inside a word), each
// trimmed, and the last word taken is whatever remains.
TEST(JsonText, NextParamTakesWordsOffTheFront) {
    const struct {
        std::string in;
        std::vector<std::string> words;  // taken in turn until `rest` is empty
    } cases[] = {
        {"5 7 aGk=", {"5", "7", "aGk="}},
        {"5   7  ", {"5", "7"}},
        {" 5", {"", "5"}},  // callers pass trimmed text: a leading space gives an empty word
        {"5\t7 x", {"5\t7", "x"}},
        {"one", {"one"}},
        {"", {""}},
    };
    for (const auto& c : cases) {
        std::string rest = c.in;
        std::vector<std::string> taken;
        // The do-while takes at least one word, so empty input yields one empty word. The cap of
        // ten ends the loop should next_param ever stop shrinking rest. Trace: "5   7  " gives
        // "5", then "7", and rest is then empty, so no third word is taken.
        do {
            taken.push_back(next_param(rest));
        } while (!rest.empty() && taken.size() < 10);
        EXPECT_EQ(taken, c.words) << c.in;
    }
}

TEST(JsonText, ToLowerTouchesOnlyAsciiLetters) {
    // '@' (0x40), '[' (0x5B) and '`' (0x60) sit right next to the A-Z and a-z ranges, so an
    // off-by-one range check would change them.
    EXPECT_EQ(to_lower_ascii("HeLLo@[Z]`"), "hello@[z]`");
    // Only the ASCII 'T' is lowered; the two-byte sequences around it pass through unchanged.
    EXPECT_EQ(to_lower_ascii("\xC3\x89T\xC3\x89"), "\xC3\x89t\xC3\x89");  // UTF-8 bytes unchanged
}

// The limits are exact: INT64_MAX and INT64_MIN pass, and one past either fails. A trailing "\r"
// is accepted while a trailing "\v" fails. Leftover text fails, as does a NUL inside the string,
// since its full length is checked.
TEST(JsonText, ParseI64Table) {
    struct Case {
        std::string in;
        bool ok;
        std::int64_t want;
    };
    const Case cases[] = {
        {" 42\r", true, 42},
        {"+7", true, 7},
        {"-0", true, 0},
        {"007", true, 7},
        {"-9223372036854775808", true, INT64_MIN},
        {"9223372036854775807", true, INT64_MAX},
        {"\v15", true, 15},  // strtoll skips a leading vertical tab
        {"9223372036854775808", false, 0},
        {"-9223372036854775809", false, 0},
        {"99999999999999999999999", false, 0},
        {"12a", false, 0},
        {"1 2", false, 0},
        {"0x10", false, 0},
        {"-", false, 0},
        {"+", false, 0},
        {"", false, 0},
        {"  ", false, 0},
        {"- 5", false, 0},
        {"5\v", false, 0},
        {"12\0"s
         "3",
         false, 0},
        {"1.5", false, 0},
    };
    for (const auto& c : cases) {
        // out starts at 777, so each failing row proves the output is left untouched.
        std::int64_t out = 777;
        EXPECT_EQ(parse_i64(c.in, out), c.ok) << c.in;
        EXPECT_EQ(out, c.ok ? c.want : 777) << c.in;
    }
}

// base64_decode skips blanks, stops at the first '=' and drops an incomplete last group. "Q" holds
// only six bits, so it yields "" and still returns true. Worked row: "+/+/" is 62,63,62,63, giving
// 111110 111111 111110 111111, regrouped as 0xFB 0xFF 0xBF.
TEST(JsonText, Base64DecodeTable) {
    struct Case {
        std::string in;
        bool ok;
        std::string want;
    };
    const Case cases[] = {
        {"QQ==", true, "A"},
        {"QQ", true, "A"},
        {"Q", true, ""},
        {"QQ==QUJD", true, "A"},  // the first '=' ends decoding
        {"Q Q\n", true, "A"},
        {"", true, ""},
        {"aGVsbG8gd29ybGQ=", true, "hello world"},
        {"w6k=", true, "\xC3\xA9"},
        {"AAEC/w==", true, "\x00\x01\x02\xff"s},
        {"+/+/", true, "\xfb\xff\xbf"},
        {"\tSGk=\r\n", true, "Hi"},
        {"QQ-", false, ""},
        {"QQ_", false, ""},
        {"Q\vQ", false, ""},
        {"QQ\0"s, false, ""},
        {"\xC3\xA9", false, ""},
    };
    for (const auto& c : cases) {
        // out is checked only on success, so these rows leave its content after a false return
        // unspecified.
        std::string out = "stale";
        EXPECT_EQ(base64_decode(c.in, out), c.ok) << c.in;
        if (c.ok) {
            EXPECT_EQ(out, c.want) << c.in;
        }
    }
}

// Exactly 64 of the 256 bytes decode. Values run A-Z 0-25, a-z 26-51 and digits 52-61, so '9' is
// 61. '=' and '-' map to -1, so padding must be handled outside the table.
TEST(JsonText, Base64DecodeTableOnlyHoldsTheStandardAlphabet) {
    int valid = 0;
    for (int i = 0; i < 256; ++i) valid += kDec[i] >= 0;
    EXPECT_EQ(valid, 64);
    // The cast through unsigned char makes bytes above 0x7F index 128-255 rather than a negative
    // slot.
    auto dec = [](char c) { return kDec[static_cast<unsigned char>(c)]; };
    EXPECT_EQ(dec('A'), 0);
    EXPECT_EQ(dec('z'), 51);
    EXPECT_EQ(dec('9'), 61);
    EXPECT_EQ(dec('+'), 62);
    EXPECT_EQ(dec('/'), 63);
    EXPECT_EQ(dec('-'), -1);
    EXPECT_EQ(dec('='), -1);
}

// The result is true only for a non-empty, even-length run of hex digits in either case. "abc"
// fails on length, while a NUL or a leading space fails as a non-hex byte.
TEST(JsonText, HexStringEven) {
    struct Case {
        std::string in;
        bool want;
    };
    const Case cases[] = {
        {"", false},       {"abc", false}, {"0aFf", true}, {"0g", false}, {"ee0123456789abcdef", true},
        {"0a\0b"s, false}, {" 0a", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_hex_string_even(c.in), c.want) << c.in;
}

TEST(JsonText, EndsWithAndRawSubstringTests) {
    EXPECT_TRUE(ends_with("video.mp4", ".mp4"));
    // An empty suffix always matches, and a suffix longer than the string never does.
    EXPECT_TRUE(ends_with("x", ""));
    EXPECT_FALSE(ends_with("mp4", ".mp4"));
    EXPECT_FALSE(ends_with("a.mp4x", ".mp4"));

    const std::string obj = R"({"@type":"message","content":{"text":"updateFile"}})";
    // The comparison is on raw bytes, so the prefix ending "messages" fails at the byte where obj
    // has its closing quote. An object shorter than the prefix gives false.
    EXPECT_TRUE(json_starts_with(obj, R"({"@type":"message")"));
    EXPECT_FALSE(json_starts_with(obj, R"({"@type":"messages")"));
    EXPECT_TRUE(json_starts_with(obj, ""));
    EXPECT_FALSE(json_starts_with("{", "{\"@type\""));
    // contains-tests know nothing of structure: a needle inside a string value matches
    EXPECT_TRUE(json_contains(obj, "updateFile"));
    EXPECT_TRUE(json_contains(obj, ""));
    EXPECT_FALSE(json_contains(obj, "updateChat"));
}

TEST(JsonText, ParseHex4Table) {
    struct Case {
        std::string s;
        std::size_t pos;
        bool ok;
        std::uint32_t want;
    };
    const Case cases[] = {
        {"00e9", 0, true, 0xE9}, {"\\uD83D", 2, true, 0xD83D}, {"ffFF", 0, true, 0xFFFF},
        {"12", 0, false, 0},     {"x123", 1, false, 0},  // only three bytes left
        {"12g4", 0, false, 0},   {"1234", 5, false, 0},  // position beyond the end
        {"1234", 4, false, 0},
    };
    for (const auto& c : cases) {
        // out starts at 99, so each failing row shows it untouched.
        std::uint32_t out = 99;
        EXPECT_EQ(parse_hex4(c.s, c.pos, out), c.ok) << c.s << "@" << c.pos;
        EXPECT_EQ(out, c.ok ? c.want : 99u) << c.s;
    }
}

TEST(JsonText, EscapeTable) {
    struct Case {
        std::string in, want;
    };
    const Case cases[] = {
        {"\x01\x0b\x1f", "\\u0001\\u000b\\u001f"},
        {"\"\\", "\\\"\\\\"},
        {"\b\t\n\f\r", "\\b\\t\\n\\f\\r"},
        {"/\x7f\xC3\xA9", "/\x7f\xC3\xA9"},
        {"\0"s, "\\u0000"},
        {"\xff\xfe", "\xff\xfe"},  // invalid UTF-8 passes through
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(json_escape(c.in), c.want) << c.want;
}

TEST(JsonText, UnescapeTable) {
    struct Case {
        std::string in, want;
    };
    const Case cases[] = {
        {"\\u00e9", "\xC3\xA9"},
        {"\\u00E9", "\xC3\xA9"},
        {"\\uD83D\\uDE00", "\xF0\x9F\x98\x80"},
        {"\\ud83d\\ude00!", "\xF0\x9F\x98\x80!"},
        {"\\uD83D\\u0041",
         "\xED\xA0\xBD"
         "A"},                        // high surrogate, then a plain letter
        {"\\uDE00", "\xED\xB8\x80"},  // lone low surrogate
        {"\\uD83D", "\xED\xA0\xBD"},  // lone high surrogate at the end
        {"\\uD83D\\uD83D\\uDE00", "\xED\xA0\xBD\xF0\x9F\x98\x80"},
        {"\\uD83D\\uDE0",
         "\xED\xA0\xBD"
         "DE0"},  // truncated second escape
        {"\\u12", "12"},
        {"\\u", ""},
        {"\\uZZZZ", "ZZZZ"},
        {"\\x", "x"},
        {"ab\\", "ab"},
        {"\\u0000", "\0"s},
        {"\\u007f\\u0080\\u07ff\\u0800\\uffff", "\x7f\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
        {"\\\"\\/\\\\\\b\\f\\n\\r\\t", "\"/\\\b\f\n\r\t"},
        {"\xC3\xA9\xff", "\xC3\xA9\xff"},
        {"plain text", "plain text"},
        {"ab\\ncd\\tef", "ab\ncd\tef"},
        {"\\\\x\\\\", "\\x\\"},
    };
    for (const auto& c : cases) EXPECT_EQ(json_unescape(c.in), c.want) << c.in;
}

TEST(JsonText, EscapeThenUnescapeGivesEveryByteBack) {
    std::string all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
    // All 256 byte values survive the round trip, NUL and non-UTF-8 bytes included, so unescape
    // must undo every form escape emits.
    EXPECT_EQ(json_unescape(json_escape(all)), all);
}

// Each element is escaped, and the elements are joined by commas with no spaces; an empty list
// gives "[]".
TEST(JsonText, StringArray) {
    EXPECT_EQ(make_json_string_array({}), "[]");
    EXPECT_EQ(make_json_string_array({"a", "\""}), "[\"a\",\"\\\"\"]");
    EXPECT_EQ(make_json_string_array({"", "x\ny"}), "[\"\",\"x\\ny\"]");
}

// The rows pin a match on the quoted text "@extra":"tag" with no space after the colon. A longer
// value, a prefix before the tag, or a space after the colon each fail. A truncated object still
// matches once the closing quote is there.
TEST(JsonText, HasExtraNeedsTheExactTag) {
    struct Case {
        std::string json, tag;
        bool want;
    };
    const Case cases[] = {
        {R"({"@type":"user","id":1,"@extra":"getMe:1"})", "getMe", false},
        {R"({"@type":"user","id":1,"@extra":"getMe"})", "getMe", true},
        {R"({"@type":"ok","@extra":"xgetMe"})", "getMe", false},
        {R"({"@type":"ok","@extra": "getMe"})", "getMe", false},
        {R"({"@type":"ok"})", "getMe", false},
        {R"({"@type":"ok","@extra":"getMe")", "getMe", true},  // truncated after the tag
    };
    for (const auto& c : cases) EXPECT_EQ(json_has_extra(c.json, c.tag), c.want) << c.json;
}

}  // namespace
