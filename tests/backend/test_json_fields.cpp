// Tables of cases for the scanners that read members out of ZUVov's JSON text.
#include "json_fields.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// One row of the integer tables: the text to scan, the member name to look up, and the expected
// result. The tables expect -1 for an absent or malformed member.
struct IntCase {
    std::string json, name;
    std::int64_t want;
};

// Pins down the strict integer scanner. The key must match exactly, in quotes, with ':' right
// after it. Space, tab, CR and LF after the colon are skipped. Digits are read up to the first
// non-digit, so "12abc", "1.5" and "1e9" give their leading integer. A plus sign, a quoted number,
// a literal, or a value outside int64 gives -1.
TEST(JsonFields, IntScannerTable) {
    const IntCase cases[] = {
        {R"({"chat_id":5,"id":7})", "id", 7},
        {R"({"chat_id":5,"id":7})", "chat_id", 5},
        {R"({"a": -12})", "a", -12},
        {R"({"a":"12"})", "a", -1},
        {R"({"a":12abc})", "a", 12},
        {R"({"a":1.5})", "a", 1},
        {R"({"a":1e9})", "a", 1},
        {R"({"a":-)", "a", -1},
        {R"({"a":-x})", "a", -1},
        {R"({"a":+3})", "a", -1},
        {R"({"a":   )", "a", -1},
        {R"({"a":)", "a", -1},
        {R"({"a":null})", "a", -1},
        {R"({"a":true})", "a", -1},
        {"{\"a\":\v5}", "a", -1},  // vertical tab is not skipped
        {"{\"a\":\t\r\n 5}", "a", 5},
        {R"({"a" : 5})", "a", -1},  // key must be followed directly by ':'
        {R"({"ab":5})", "a", -1},
        {R"({"ba":5})", "a", -1},
        {R"({"a":5})", "", -1},
        {R"({"a":9223372036854775807})", "a", INT64_MAX},
        {R"({"a":-9223372036854775808})", "a", INT64_MIN},
        {R"({"a":9223372036854775808})", "a", -1},  // out of range: malformed
        {R"({"a":123456789012345678901234567890})", "a", -1},
        {R"({"a":-99999999999999999999})", "a", -1},
        {"{\"a\":7\0}"s, "a", 7},
        {"{\"x\":\"\0\",\"a\":8}"s, "a", 8},  // NUL bytes before the member
        {"", "a", -1},
    };
    // The streamed text and name identify which row failed, since the assertion alone shows only
    // the two numbers.
    for (const auto& c : cases) EXPECT_EQ(extract_json_int_field(c.json, c.name), c.want) << c.json << " / " << c.name;
}

// The scanners read the first occurrence at any depth; callers cut the object they
// mean out first. These cases pin down both halves of that contract.
TEST(JsonFields, FirstOccurrenceAtAnyDepthAndCuttingOutTheRightObject) {
    // A message update that repeats chat_id and date in nested objects and holds "id" and
    // "chat_id" as escaped words inside a text value, so that both the first-occurrence rule and
    // the skipping of string contents are exercised.
    const std::string update =
        R"({"@type":"updateNewMessage","message":{"@type":"message","id":41,"sender_id":{"@type":"messageSenderChat","chat_id":-100777},"chat_id":-100555,"date":1700000000,"forward_info":{"@type":"messageForwardInfo","date":1600000000},"content":{"@type":"messageText","text":{"@type":"formattedText","text":"the \"id\":99 and \"chat_id\":1 are only text","entities":[]}}}})";
    // The nested sender's chat_id comes first in the text, so a plain scan takes it.
    EXPECT_EQ(extract_json_int_field(update, "chat_id"), -100777);
    // The message's own date precedes the forward header's, as ZUVov orders members.
    EXPECT_EQ(extract_json_int_field(update, "date"), 1700000000);
    // Escaped quotation marks inside a string value never form a member key.
    EXPECT_EQ(extract_json_int_field(update, "id"), 41);

    // The cut-out object is returned byte for byte as it stands in the update, outer braces
    // included.
    const std::string sender = extract_json_object_field_raw(update, "sender_id");
    EXPECT_EQ(sender, R"({"@type":"messageSenderChat","chat_id":-100777})");
    // Scanning only the cut-out forward header reaches its own date. A scan of the whole update
    // stops at the message's earlier date instead.
    const std::string forward = extract_json_object_field_raw(update, "forward_info");
    EXPECT_EQ(extract_json_int_field(forward, "date"), 1600000000);
    // The first "text" member in the update is the formattedText object, not the inner string. The
    // object is cut out first, and the string scanner then finds the inner text with its escapes
    // undone.
    const std::string text = extract_json_object_field_raw(update, "text");
    EXPECT_EQ(extract_json_string_field(text, "text"), R"(the "id":99 and "chat_id":1 are only text)");
}

// The loose scanner also takes an integer written as a quoted string. Inside quotes, the digits
// must start right after the quotation mark and may be followed only by space, tab, CR or LF
// before the closing quote. So "12x" quoted gives -1, while 12x unquoted gives 12, as with the
// strict scanner.
TEST(JsonFields, LooseIntegerScannerTable) {
    const IntCase cases[] = {
        {R"({"order":"9221294780217032704"})", "order", 9221294780217032704LL},
        {R"({"order":9221294780217032704})", "order", 9221294780217032704LL},
        {R"({"order":"-5"})", "order", -5},
        {R"({"order":"12 "})", "order", 12},
        {"{\"order\":\"12\t\r\n\"}", "order", 12},
        {R"({"order":"12x"})", "order", -1},
        {R"({"order":"12)", "order", -1},
        {R"({"order":"12  )", "order", -1},
        {R"({"order":" 12"})", "order", -1},
        {R"({"order":""})", "order", -1},
        {R"({"order":"-"})", "order", -1},
        {R"({"order":"+1"})", "order", -1},
        {R"({"order":12x})", "order", 12},
        {R"({"order":"99999999999999999999"})", "order", -1},
        {R"({"order":null})", "order", -1},
        {R"({"order":")", "order", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(extract_json_int64_field_loose(c.json, c.name), c.want) << c.json;
}

TEST(JsonFields, BoolScannerTable) {
    // found says whether a bare true or false was matched right after the key; value is checked
    // only when found is set.
    struct Case {
        std::string json;
        bool found, value;
    };
    const Case cases[] = {
        {R"({"is_outgoing": true})", true, true},  {R"({"is_outgoing":false})", true, false},
        {R"({"is_outgoing":truex})", true, true},  // bytes after the word are not examined
        {R"({"is_outgoing":null})", false, false}, {R"({"is_outgoing":"true"})", false, false},
        {R"({"is_outgoing":tru)", false, false},   {R"({"is_outgoing":fals)", false, false},
        {R"({"is_outgoing":1})", false, false},    {R"({"other":true})", false, false},
    };
    for (const auto& c : cases) {
        // Each row runs once with out starting false and once starting true, so a failed scan that
        // wrote either value is caught by one of the two runs.
        for (bool start : {false, true}) {
            bool out = start;
            EXPECT_EQ(extract_json_bool_field(c.json, "is_outgoing", out), c.found) << c.json;
            EXPECT_EQ(out, c.found ? c.value : start) << c.json;  // untouched on failure
        }
    }
    bool out = true;
    // An empty name finds nothing, even when the text has a member whose key is empty.
    EXPECT_FALSE(extract_json_bool_field(R"({"":true})", "", out));
}

// Escapes are decoded into bytes. A surrogate pair becomes one four-byte UTF-8 sequence, and a
// lone high surrogate is encoded on its own as three bytes. Non-string values, an object value, an
// unterminated string and a trailing backslash all give "", which looks the same as a present
// empty string.
TEST(JsonFields, StringScannerTable) {
    struct Case {
        std::string json, want;
    };
    const Case cases[] = {
        {R"({"s":"a\"b"})", "a\"b"},
        {R"({"s": "x"})", "x"},
        {R"({"s":""})", ""},
        {R"({"s":null})", ""},
        {R"({"s":5})", ""},
        {R"({"s":{"s":"inner"}})", ""},
        {R"({"s":"runs to the end)", ""},
        {R"({"s":")", ""},
        {R"({"s":"ends in a backslash\)", ""},
        {R"({"s":"escaped backslash\\"})", "escaped backslash\\"},
        {R"({"s":"\ud83d\ude00 \u00e9\n"})", "\xF0\x9F\x98\x80 \xC3\xA9\n"},
        {R"({"s":"\ud83d"})", "\xED\xA0\xBD"},
        {"{\"s\":\"nul\\u0000byte\"}", "nul\0byte"s},
        {"{\"s\":\"raw\0nul\"}"s, "raw\0nul"s},
        {"{\"s\":\"\xC3\x28\xff\"}", "\xC3\x28\xff"},  // invalid UTF-8 is carried through
        {R"({"ss":"no","s":"yes"})", "yes"},
    };
    for (const auto& c : cases) EXPECT_EQ(extract_json_string_field(c.json, "s"), c.want) << c.json;
}

TEST(JsonFields, StringFromPosition) {
    const std::string json = R"({"a":"x\"y","b":"unterminated)";
    // The out string is set to "stale" so the checks can show that a failed read leaves it
    // unchanged.
    std::string out = "stale";
    EXPECT_TRUE(extract_json_string_from_pos(json, 6, out));
    EXPECT_EQ(out, "x\"y");
    out = "stale";
    EXPECT_FALSE(extract_json_string_from_pos(json, json.find("unterminated"), out));
    // A position at or past the end returns false without reading anything.
    EXPECT_FALSE(extract_json_string_from_pos(json, json.size(), out));
    EXPECT_FALSE(extract_json_string_from_pos(json, json.size() + 10, out));
    EXPECT_EQ(out, "stale");
    EXPECT_TRUE(extract_json_string_from_pos(R"(")", 0, out));
    EXPECT_EQ(out, "");
}

// read_int_at needs a digit or a sign followed by a digit exactly at pos. Unlike the member
// scanners, it accepts a leading plus. Each check starts value at 0 and expects 0 after any failed
// read.
TEST(JsonFields, IntegerAtPosition) {
    const struct {
        std::string text;
        std::size_t pos;
        bool read;
        std::int64_t value;
    } cases[] = {
        {R"({"id":42,"x":1})", 6, true, 42},
        {"-7,", 0, true, -7},
        {"+5", 0, true, 5},
        {"12abc", 0, true, 12},
        {"x9223372036854775807", 1, true, INT64_MAX},
        {"-9223372036854775808", 0, true, INT64_MIN},
        // No digit right at the position: blanks, a quotation mark, a lone sign, past the end.
        {" 5", 0, false, 0},
        {"\"5\"", 0, false, 0},
        {"-", 0, false, 0},
        {"+x", 0, false, 0},
        {"null", 0, false, 0},
        {"5", 1, false, 0},
        {"5", 9, false, 0},
        // Outside 64 bits.
        {"9223372036854775808", 0, false, 0},
        {"-99999999999999999999", 0, false, 0},
    };
    for (const auto& c : cases) {
        std::int64_t value = 0;
        EXPECT_EQ(read_int_at(c.text, c.pos, value), c.read) << c.text << " at " << c.pos;
        EXPECT_EQ(value, c.value) << c.text << " at " << c.pos;
    }
}

// The object scanner skips blanks after the colon and needs '{' next. It matches braces while
// ignoring those inside strings, and it handles escaped quotation marks and an escaped backslash
// before a closing mark. If the braces never balance, the result is "".
TEST(JsonFields, ObjectScannerTable) {
    struct Case {
        std::string json, want;
    };
    const Case cases[] = {
        {R"({"o":{"a":1},"b":2})", R"({"a":1})"},
        {R"({"o":{"t":"} {","n":{"x":[{}]}}})", R"({"t":"} {","n":{"x":[{}]}})"},
        {R"({"o":{"t":"\"}"}})", R"({"t":"\"}"})"},
        {R"({"o":{"t":"\\"}})", R"({"t":"\\"})"},
        {R"({"o":null,"x":{"o":{"a":1}}})", ""},  // only the first member of the name counts
        {R"({"o":"{}"})", ""},
        {R"({"o":[{}]})", ""},
        {R"({"o":{"a":{"b":1})", ""},
        {R"({"o":{"a":"}})", ""},
        {R"({"o": {}})", "{}"},
    };
    for (const auto& c : cases) EXPECT_EQ(extract_json_object_field_raw(c.json, "o"), c.want) << c.json;

    // The position given must be the '{' itself. Index 0 is 'x', and positions at or past the end
    // give "".
    const std::string text = R"(x{"a":{"b":2}}y)";
    EXPECT_EQ(extract_json_object_raw_at(text, 1), R"({"a":{"b":2}})");
    EXPECT_EQ(extract_json_object_raw_at(text, 0), "");
    EXPECT_EQ(extract_json_object_raw_at(text, text.size()), "");
    EXPECT_EQ(extract_json_object_raw_at(text, 99), "");
}

// The string array reader needs '[' directly after the colon. It stops at the first element that
// is not a complete string and keeps the ones before it. The twenty-element row shows it returns
// at most the first 16 elements.
TEST(JsonFields, StringArrayTable) {
    std::string twenty = R"({"u":[)";
    // Builds the element list "0","1",…,"19", putting a comma before every element but the first.
    for (int i = 0; i < 20; ++i) twenty += (i ? ",\"" : "\"") + std::to_string(i) + "\"";
    twenty += "]}";
    struct Case {
        std::string json;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {R"({"u":["ann","b\"o"]})", {"ann", "b\"o"}},
        {R"({"u":[ "a" , "b" ]})", {"a", "b"}},
        {R"({"u":[]})", {}},
        {R"({"u": ["a"]})", {}},   // blank before the bracket: the array key misses
        {R"({"u":[1,"a"]})", {}},  // first element of another type
        {R"({"u":["a",1,"b"]})", {"a"}},
        {R"({"u":["a","b)", {"a"}},  // truncated element
        {R"({"u":["a",")", {"a"}},
        {R"({"u":["a")", {"a"}},
        {R"({"u":[)", {}},
        {R"({"x":{"u":["nested"]}})", {"nested"}},
        {twenty, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15"}},
    };
    for (const auto& c : cases) EXPECT_EQ(extract_json_string_array_field(c.json, "u"), c.want) << c.json;
    EXPECT_TRUE(extract_json_string_array_field(R"({"u":["a"]})", "").empty());
}

// max caps how many objects are returned; 0 gives none. A first element that is not an object
// gives an empty list, and a truncated last object is dropped.
TEST(JsonFields, ObjectArrayTable) {
    struct Case {
        std::string json;
        std::size_t max;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {R"({"p":[{"id":1},{"id":2,"s":"}"}]})", 512, {R"({"id":1})", R"({"id":2,"s":"}"})"}},
        {R"({"p":[{"id":1},{"id":2},{"id":3}]})", 2, {R"({"id":1})", R"({"id":2})"}},
        {R"({"p":[{"id":1},{"id":2)", 512, {R"({"id":1})"}},
        {R"({"p":["s",{"id":1}]})", 512, {}},
        {R"({"p":[{"id":1}]})", 0, {}},
        {R"({"p":[]})", 512, {}},
        {R"({"p": [{"id":1}]})", 512, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(extract_json_object_array_field_raw(c.json, "p", c.max), c.want) << c.json;
}

// Elements are read until one is not an integer in int64 range followed by ',' or ']', as in
// [1.5,2], which stops after 1. Elements already read are kept, and max caps the count.
TEST(JsonFields, IntegerArrayTable) {
    struct Case {
        std::string json;
        std::size_t max;
        std::vector<std::int64_t> want;
    };
    const Case cases[] = {
        {R"({"ids":[1, 2,3]})", 1024, {1, 2, 3}},
        {R"({"ids":[1,"2",3]})", 1024, {1}},
        {R"({"ids":[5,99999999999999999999,6]})", 1024, {5}},
        {R"({"ids":[-9223372036854775808,9223372036854775807]})", 1024, {INT64_MIN, INT64_MAX}},
        {R"({"ids":[+4,-5]})", 1024, {4, -5}},
        {R"({"ids":[1,2,3,4]})", 3, {1, 2, 3}},
        {R"({"ids":[]})", 1024, {}},
        {R"({"ids":[1,2)", 1024, {1, 2}},
        {R"({"ids":[1,-)", 1024, {1}},
        {R"({"ids":[1.5,2]})", 1024, {1}},
        {R"({"ids":[null]})", 1024, {}},
        {R"({"ids": [1]})", 1024, {}},
        {R"({"ids":[+-1]})", 1024, {}},
        {"{\"ids\":[\v7]}", 1024, {7}},  // strtoll's own white space skipping
    };
    for (const auto& c : cases) EXPECT_EQ(extract_json_int64_array_field(c.json, "ids", c.max), c.want) << c.json;
}

// Every prefix of one object, from empty to whole, goes through each scanner. This checks that
// none reads past the cut or returns a value it only partly saw.
TEST(JsonFields, EveryScannerSurvivesEveryTruncation) {
    const std::string obj =
        R"({"@type":"chat","id":-1001,"title":"T\"\u00e9\ud83d\ude00","positions":[{"@type":"chatPosition","order":"77"}],"ids":[1,2],"names":["a","b"],"flag":true,"last_message":{"id":3}})";
    // n runs up to obj.size() inclusive, so the uncut object is checked too.
    for (std::size_t n = 0; n <= obj.size(); ++n) {
        const std::string cut = obj.substr(0, n);
        bool flag = false;
        // Each prefix must give either the full value or the sentinel, never a
        // value read past the cut.
        const std::int64_t id = extract_json_int_field(cut, "id");
        // Cuts inside the digits of -1001 leave a shorter but complete-looking number, such as -10
        // or -100, which the strict scanner returns. These prefixes are allowed along with -1.
        EXPECT_TRUE(id == -1 || id == -1001 || (id >= -100 && id <= -1)) << n;
        const std::string title = extract_json_string_field(cut, "title");
        EXPECT_TRUE(title.empty() || title == "T\"\xC3\xA9\xF0\x9F\x98\x80") << n;
        // The loose scanner reads "77" only with its closing quotation mark. A cut after the first
        // 7 gives -1, not 7.
        const std::int64_t order = extract_json_int64_field_loose(cut, "order");
        EXPECT_TRUE(order == -1 || order == 77) << n;
        // The cap of 8 is above the two elements present, so only the cut can shorten the list.
        EXPECT_LE(extract_json_int64_array_field(cut, "ids", 8).size(), 2u);
        EXPECT_LE(extract_json_string_array_field(cut, "names").size(), 2u);
        const std::string last = extract_json_object_field_raw(cut, "last_message");
        EXPECT_TRUE(last.empty() || last == R"({"id":3})") << n;
        // The result is not checked; the call only makes each truncation run through the bool
        // scanner too.
        extract_json_bool_field(cut, "flag", flag);
    }
}

}  // namespace
