// Event lines as the interface and the service read them: ids beyond 2^53 stay exact,
// broken lines give nothing, and each reader takes the kinds the backend writes (and the
// texts older maps hold) with the same fallbacks.
#include "event_link/event_fields.h"

#include <gtest/gtest.h>

using corvid::Event;
using corvid::EventMember;

namespace {

// Returns an empty map for a line that parseEventLine rejects, so the tests can read members
// without checking the optional.
QVariantMap parsed(const char *line) {
    const std::optional<QVariantMap> event = corvid::parseEventLine(QByteArray(line));
    return event.value_or(QVariantMap());
}

TEST(EventFields, LinesParseToTheirMembersOrToNothing) {
    const struct {
        const char *line;
        bool object;
    } cases[] = {
        {R"({"type":"chat_title","chat_id":5,"title":"x"})", true},
        {" {\"type\":\"td_closed\"} \r\n", true},
        {"", false},
        {" \r", false},
        {R"([{"type":"chat"}])", false},
        {R"({"type":"chat_title","chat_id":5)", false},
        {R"({"type":"chat_title"} {"type":"chat_title"})", false},
    };
    // Only a single JSON object per line is accepted. Blanks and a trailing CR around it are
    // allowed. Empty lines, arrays, cut-off objects and two objects on one line give no value.
    for (const auto &c : cases) EXPECT_EQ(corvid::parseEventLine(QByteArray(c.line)).has_value(), c.object) << c.line;
    // A text with broken UTF-8 costs its bad bytes, not the event.
    const QVariantMap broken = parsed("{\"type\":\"message_new\",\"chat_id\":5,\"text\":\"a\xC3(b\"}");
    EXPECT_EQ(corvid::eventInt64(broken, EventMember::ChatId), 5);
    // Only the leading 'a' is checked; what takes the place of the broken byte is left open.
    EXPECT_TRUE(corvid::eventText(broken, EventMember::Text).startsWith(QLatin1Char('a')));
}

TEST(EventFields, TypeIsTheCatalogsOrNone) {
    EXPECT_EQ(corvid::eventType(parsed(R"({"type":"chat_unread","chat_id":1})")), Event::ChatUnread);
    EXPECT_EQ(corvid::eventType(parsed(R"({"type":"td_closed"})")), Event::TdClosed);
    // A misspelt type, an empty type, a missing type and a numeric type all give no Event, so the
    // type must match a catalog name exactly.
    for (const char *line : {R"({"type":"chat_titel"})", R"({"type":""})", R"({"chat_id":1})", R"({"type":5})"})
        EXPECT_FALSE(corvid::eventType(parsed(line)).has_value()) << line;
}

// eventInt64 must keep every qint64 exact, including 9007199254740993, which is 2^53+1 and would
// round to 9007199254740992 as a double. Quoted numbers with blanks are read. Fractions are cut
// toward zero, so 1.9 gives 1 and -1.9 gives -1. The values 1e300, true, "12ab", null and a
// missing member all give 0.
TEST(EventFields, IntegersStayExactThroughTheWholeRange) {
    const struct {
        const char *line;
        qint64 int64;
        int int32;
    } cases[] = {
        {R"({"chat_id":9221294780217032704})", Q_INT64_C(9221294780217032704), 0},
        {R"({"chat_id":9007199254740993})", Q_INT64_C(9007199254740993), 0},
        {R"({"chat_id":-9223372036854775808})", Q_INT64_C(-9223372036854775807) - 1, 0},
        {R"({"chat_id":9223372036854775807})", Q_INT64_C(9223372036854775807), 0},
        {R"({"chat_id":2147483647})", 2147483647, 2147483647},
        {R"({"chat_id":2147483648})", Q_INT64_C(2147483648), 0},
        {R"({"chat_id":-2147483648})", Q_INT64_C(-2147483648), INT32_MIN},
        {R"({"chat_id":" -100 "})", -100, -100},
        {R"({"chat_id":1.9})", 1, 1},
        {R"({"chat_id":-1.9})", -1, -1},
        {R"({"chat_id":1e300})", 0, 0},
        {R"({"chat_id":true})", 0, 0},
        {R"({"chat_id":"12ab"})", 0, 0},
        {R"({"chat_id":null})", 0, 0},
        {R"({"other":5})", 0, 0},
    };
    // eventInt32 gives 0 for a value outside int's range instead of wrapping, e.g. 2147483648
    // gives 0 while -2147483648 is kept.
    for (const auto &c : cases) {
        const QVariantMap event = parsed(c.line);
        EXPECT_EQ(corvid::eventInt64(event, EventMember::ChatId), c.int64) << c.line;
        EXPECT_EQ(corvid::eventInt32(event, EventMember::ChatId), c.int32) << c.line;
    }
}

// eventBool treats true, "true", "1", 1 and 2.0 as true; "yes", 0 and a missing member are false.
// eventText turns booleans and numbers into text, keeping integers beyond 2^53 exact and writing
// 2.0 as "2". eventList counts only a real JSON array, so the string "[]" gives an empty list.
TEST(EventFields, FlagsTextsAndListsReadByKind) {
    const struct {
        const char *line;
        bool flag;
        const char *text;
        int listSize;
    } cases[] = {
        {R"({"outgoing":true,"text":"hi","reactions":[{"emoji":"x"},{"emoji":"y"}]})", true, "hi", 2},
        {R"({"outgoing":false,"text":"","reactions":[]})", false, "", 0},
        {R"({"outgoing":"true","text":true})", true, "true", 0},
        {R"({"outgoing":"1","text":false})", true, "false", 0},
        {R"({"outgoing":"yes","text":5})", false, "5", 0},
        {R"({"outgoing":1,"text":9221294780217032704})", true, "9221294780217032704", 0},
        {R"({"outgoing":0,"text":1.5,"reactions":"[]"})", false, "1.5", 0},
        {R"({"outgoing":2.0,"text":2.0})", true, "2", 0},
        {R"({})", false, "", 0},
    };
    for (const auto &c : cases) {
        const QVariantMap event = parsed(c.line);
        EXPECT_EQ(corvid::eventBool(event, EventMember::Outgoing), c.flag) << c.line;
        EXPECT_EQ(corvid::eventText(event, EventMember::Text), QString::fromUtf8(c.text)) << c.line;
        EXPECT_EQ(corvid::eventList(event, EventMember::Reactions).size(), c.listSize) << c.line;
    }
    // eventHas reports a member as present even when its value is 0, and it matches the member
    // name exactly, so last_date does not count as date.
    EXPECT_TRUE(corvid::eventHas(parsed(R"({"date":0})"), EventMember::Date));
    EXPECT_FALSE(corvid::eventHas(parsed(R"({"last_date":1})"), EventMember::Date));
}

}  // namespace
