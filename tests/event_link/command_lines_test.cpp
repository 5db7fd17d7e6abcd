// Command lines as wirehost reads them: one row per command shape of the catalog, with
// the look-alikes that matter (shared64 carries a plain kind despite its name, send takes
// its text as it stands while send64 takes base64), and arguments that do not fit a row.
#include "event_link/command_lines.h"

#include <gtest/gtest.h>

using corvid::Command;
using corvid::commandLine;

namespace {

// Builds a QString from UTF-8 bytes, so the non-ASCII rows can be written as byte escapes.
QString text(const char *utf8) { return QString::fromUtf8(utf8); }

// One row holds the command, its arguments in order, and the exact line commandLine must produce
// for them.
struct LineCase {
    const char *what;
    Command command;
    // Arguments mix 64-bit integers and QStrings; which kind a position accepts depends on the
    // command's catalog row.
    QVector<corvid::CommandArg> args;
    const char *line;  // UTF-8; "" when the arguments do not fit
};

// Lets gtest print a failing row by its description instead of its raw bytes.
void PrintTo(const LineCase &c, std::ostream *os) { *os << c.what; }

class CommandLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLines, AreBuiltFromTheCatalogRow) {
    const LineCase &c = GetParam();
    // An expected "" means commandLine must refuse the arguments and return an empty QString.
    EXPECT_EQ(commandLine(c.command, c.args), QString::fromUtf8(c.line)) << c.what;
}

// Rows are grouped by how a command takes its arguments: none, numbers, plain tokens, base64
// texts, and one trailing free text. Each group also has rows whose arguments do not fit, such as
// a text where a number belongs or a text that is not last. Values beyond 2^53 and at the qint64
// limits must come out digit for digit. An empty send64 text still keeps its separating blank.
// Rows are named by index because the descriptions contain blanks.
INSTANTIATE_TEST_SUITE_P(
    Rows, CommandLines,
    ::testing::Values(
        // None
        LineCase{"word alone", Command::Ping, {}, "ping"}, LineCase{"login word alone", Command::Resend, {}, "resend"},
        LineCase{"an argument for a word that takes none", Command::ProxyGet, {1}, ""},
        // Numbers
        LineCase{"one id", Command::Open, {5}, "open 5"}, LineCase{"id and anchor", Command::Open, {5, 9}, "open 5 9"},
        LineCase{"negative chat id and limit",
                 Command::HistoryMore,
                 {-1001234567890, 9, 50},
                 "history_more -1001234567890 9 50"},
        LineCase{"id above 2^53 stays exact",
                 Command::ChatInfo,
                 {Q_INT64_C(9221294780217032704)},
                 "chat_info 9221294780217032704"},
        LineCase{"64-bit bounds",
                 Command::Forward,
                 {Q_INT64_C(-9223372036854775807) - 1, Q_INT64_C(9223372036854775807)},
                 "forward -9223372036854775808 9223372036854775807"},
        LineCase{"a list of message ids", Command::Forward, {5, 6, 7, 8}, "forward 5 6 7 8"},
        LineCase{"a 0/1 flag", Command::CallMute, {9, 1}, "call_mute 9 1"},
        LineCase{"a text among numbers", Command::Download, {QStringLiteral("7")}, ""},
        // Tokens
        LineCase{"scope word and ids", Command::Delete, {5, QStringLiteral("all"), 7, 8}, "delete 5 all 7 8"},
        LineCase{"emoji and mode",
                 Command::React,
                 {5, 7, text("\xF0\x9F\x91\x8D"), QStringLiteral("add")},
                 "react 5 7 \xF0\x9F\x91\x8D add"},
        LineCase{"shared64's kind is no base64",
                 Command::Shared64,
                 {1, -100, QStringLiteral("photo"), 0, 60},
                 "shared64 1 -100 photo 0 60"},
        LineCase{"proxy candidate",
                 Command::ProxyTestMtproto,
                 {3, QStringLiteral("1.2.3.4"), 443, QStringLiteral("dd00")},
                 "proxy_test_mtproto 3 1.2.3.4 443 dd00"},
        // Base64
        LineCase{"ASCII text", Command::Send64, {5, QStringLiteral("hi")}, "send64 5 aGk="},
        LineCase{"reply and non-ASCII text",
                 Command::Send64,
                 {5, 7, text("h\xC3\xA9llo \xF0\x9F\x91\x8B")},
                 "send64 5 7 aMOpbGxvIPCfkYs="},
        LineCase{"empty text is an empty token", Command::Send64, {5, QString()}, "send64 5 "},
        LineCase{"line feed inside the text", Command::Edit64, {5, 7, QStringLiteral("a\nb")}, "edit64 5 7 YQpi"},
        LineCase{"path and caption",
                 Command::SendFile64,
                 {5, QStringLiteral("/tmp/a b.jpg"), QStringLiteral("caption")},
                 "sendfile64 5 L3RtcC9hIGIuanBn Y2FwdGlvbg=="},
        LineCase{"path then seconds",
                 Command::SendVoice64,
                 {5, 7, QStringLiteral("/tmp/a b.jpg"), 3},
                 "sendvoice64 5 7 L3RtcC9hIGIuanBn 3"},
        LineCase{"query between numbers",
                 Command::ChatSearch64,
                 {2, -100, text("\xD0\xBA\xD0\xBE\xD1\x82"), 0, 60},
                 "chat_search64 2 -100 0LrQvtGC 0 60"},
        LineCase{"long text has no line breaks",
                 Command::SearchServer64,
                 {1, QString(60, QLatin1Char('x')), 30},
                 "search_server64 1 "
                 "eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4 30"},
        // Text
        LineCase{"phone number with blanks", Command::Phone, {QStringLiteral("+1 555 0100")}, "phone +1 555 0100"},
        LineCase{
            "send's text as it stands", Command::Send, {5, text("hello w\xC3\xB6rld")}, "send 5 hello w\xC3\xB6rld"},
        LineCase{"username", Command::Resolve, {QStringLiteral("some_name")}, "resolve some_name"},
        LineCase{"text missing", Command::Send, {5}, ""},
        LineCase{"text not last", Command::Send, {QStringLiteral("hi"), 5}, ""},
        LineCase{"no arguments at all", Command::Code, {}, ""}),
    [](const ::testing::TestParamInfo<LineCase> &info) { return "Row" + std::to_string(info.index); });

// A Base64 text always decodes to the text's UTF-8 bytes, and never breaks its line.
TEST(CommandLines, Base64TextsRoundTrip) {
    // Covers an empty text, one ASCII letter, mixed multi-byte text, and 200 copies of QChar
    // 0x263A. That code point lies in the three-byte UTF-8 range, giving 600 bytes and 800 base64
    // characters, which is long enough that a line-wrapping encoder would insert breaks.
    for (const QString &t :
         {QString(), QStringLiteral("a"), text("\xE2\x9C\x93 \xE6\xBC\xA2\xE5\xAD\x97"), QString(200, QChar(0x263A))}) {
        const QString encoded = corvid::commandBase64(t);
        EXPECT_FALSE(encoded.contains(QLatin1Char('\n')));
        // Decoding with Qt's base64 and comparing against toUtf8 shows that commandBase64 encodes
        // the UTF-8 bytes; toLatin1 is enough because base64 output is ASCII.
        EXPECT_EQ(QByteArray::fromBase64(encoded.toLatin1()), t.toUtf8());
    }
}

}  // namespace
