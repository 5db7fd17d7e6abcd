// Texts shown in chat rows and bubbles: sizes, durations, the day boundaries of time
// labels, HTML escaping, links and reaction emoji.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include "ui_kit/chat_row.h"
#include "ui_kit/format_text.h"
#include "widget_app_test_support.h"

namespace {

struct BytesCase {
    qint64 bytes;
    const char *expected;
};

class BytesTable : public ::testing::TestWithParam<BytesCase> {};

// Each row must match the formatter's text exactly, so a change in spacing, unit name or number of
// decimals fails the row.
TEST_P(BytesTable, FormatsWithBinaryUnits) {
    EXPECT_EQ(format_bytes_compact(GetParam().bytes).toStdString(), GetParam().expected);
}

// Units step by 1024, with one decimal for KB and MB and two for GB. 1048575 gives "1024.0 KB" and
// not "1.0 MB", because the unit is chosen from the raw count before rounding: 1048575 / 1024 =
// 1023.999 rounds up to 1024.0. Negative counts read as "0 B". 5 * 2^30 + 2^29 bytes is 5.5 GiB,
// which gives "5.50 GB".
INSTANTIATE_TEST_SUITE_P(Sizes, BytesTable,
                         ::testing::Values(BytesCase{-5, "0 B"}, BytesCase{0, "0 B"}, BytesCase{1023, "1023 B"},
                                           BytesCase{1024, "1.0 KB"}, BytesCase{1536, "1.5 KB"},
                                           BytesCase{1048575, "1024.0 KB"}, BytesCase{1048576, "1.0 MB"},
                                           BytesCase{1073741823, "1024.0 MB"}, BytesCase{1073741824, "1.00 GB"},
                                           BytesCase{5LL * 1073741824 + 536870912, "5.50 GB"}));

struct DurationCase {
    int seconds;
    const char *expected;
};

class DurationTable : public ::testing::TestWithParam<DurationCase> {};

TEST_P(DurationTable, FormatsMinutesAndSeconds) {
    EXPECT_EQ(format_duration_mmss(GetParam().seconds).toStdString(), GetParam().expected);
}

// Zero and negative durations give an empty text, not "0:00". Minutes never roll over into hours,
// so 3600 gives "60:00". Both 86400 and 100000 give "1440:00", so anything past a day is shown as
// exactly 24 hours.
INSTANTIATE_TEST_SUITE_P(Durations, DurationTable,
                         ::testing::Values(DurationCase{-3, ""}, DurationCase{0, ""}, DurationCase{1, "0:01"},
                                           DurationCase{5, "0:05"}, DurationCase{59, "0:59"}, DurationCase{61, "1:01"},
                                           DurationCase{90, "1:30"}, DurationCase{3600, "60:00"},
                                           DurationCase{86400, "1440:00"}, DurationCase{100000, "1440:00"}));

// "now" is Wednesday 2024-03-13 15:30 local time; times are built in local time too, so
// the table holds in every time zone.
const QDateTime kNow(QDate(2024, 3, 13), QTime(15, 30), Qt::LocalTime);
// British English gives a 24-hour clock and the day before the month ("12 Mar"); the rows below
// depend on both.
const QLocale kLocale(QLocale::English, QLocale::UnitedKingdom);

// The default 14:07 differs from kNow's 15:30, so a label that wrongly took the time from "now"
// would fail. The conversion to epoch seconds means the formatters must convert back in the same
// local zone.
qint64 local_secs(int y, int m, int d, int hh = 14, int mm = 7) {
    return QDateTime(QDate(y, m, d), QTime(hh, mm), Qt::LocalTime).toSecsSinceEpoch();
}

// Each row checks two labels for the same instant: `lastActivity` for a chat's last activity and
// `messageTime` for a message.
struct TimeCase {
    const char *name;
    qint64 when;
    const char *lastActivity;
    const char *messageTime;
};

class TimeLabelTable : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TimeLabelTable, ChoosesTheLabelByCalendarDays) {
    const TimeCase &c = GetParam();
    EXPECT_EQ(format_last_activity_at(c.when, kNow, kLocale).toStdString(), c.lastActivity) << c.name;
    EXPECT_EQ(format_message_time_at(c.when, kNow, kLocale).toStdString(), c.messageTime) << c.name;
}

// On the same calendar day both labels are the clock alone. From 1 to 7 days back, the activity
// label is the weekday, while the message label is day, month and clock. 6 Mar, a Wednesday like
// kNow, still counts as a weekday, so the cut falls between 7 and 8 days. Up to the same date a
// year back there is no year; one day earlier, the year replaces the clock. A future day is never
// shown as a weekday.
INSTANTIATE_TEST_SUITE_P(
    Days, TimeLabelTable,
    ::testing::Values(TimeCase{"zero", 0, "", ""}, TimeCase{"negative", -100, "", ""},
                      TimeCase{"earlier today", local_secs(2024, 3, 13, 0, 1), "00:01", "00:01"},
                      TimeCase{"later today", local_secs(2024, 3, 13, 23, 59), "23:59", "23:59"},
                      TimeCase{"yesterday late", local_secs(2024, 3, 12, 23, 59), "Tue", "12 Mar 23:59"},
                      TimeCase{"six days back", local_secs(2024, 3, 7), "Thu", "7 Mar 14:07"},
                      TimeCase{"seven days back is today's weekday", local_secs(2024, 3, 6), "Wed", "6 Mar 14:07"},
                      TimeCase{"eight days back", local_secs(2024, 3, 5), "5 Mar", "5 Mar 14:07"},
                      TimeCase{"exactly a year back", local_secs(2023, 3, 13), "13 Mar", "13 Mar 14:07"},
                      TimeCase{"a year and a day back", local_secs(2023, 3, 12), "12 Mar 2023", "12 Mar 2023"},
                      TimeCase{"tomorrow", local_secs(2024, 3, 14), "14 Mar", "14 Mar 14:07"},
                      TimeCase{"leap day", local_secs(2024, 2, 29), "29 Feb", "29 Feb 14:07"}));

// The same instant reads "2:07 PM" here and would read "14:07" under kLocale, so the clock follows
// the locale's short time format.
TEST(TimeLabels, TodayFollowsTheLocaleShortTimeFormat) {
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(format_last_activity_at(local_secs(2024, 3, 13, 14, 7), kNow, us).toStdString(), "2:07 PM");
}

// The C locale's own short format has seconds; the rows show hours and minutes there, on
// today's rows and beside a date alike.
TEST(TimeLabels, CLocaleShowsHoursAndMinutesWithoutSeconds) {
    const QLocale c = QLocale::c();
    // The extra 13 seconds would show up if the C locale's own short format, which has seconds,
    // were used.
    const qint64 today = local_secs(2024, 3, 13, 8, 53) + 13;
    const qint64 lastWeek = local_secs(2024, 3, 5, 8, 53) + 13;
    EXPECT_EQ(format_last_activity_at(today, kNow, c).toStdString(), "08:53");
    EXPECT_EQ(format_message_time_at(today, kNow, c).toStdString(), "08:53");
    EXPECT_EQ(format_message_time_at(lastWeek, kNow, c).toStdString(), "5 Mar 08:53");
    // 23:59:59 shows as "23:59", so seconds are dropped rather than rounded up into the next
    // minute. `QLocale(QLocale::C)` is a second way of getting the same C locale.
    EXPECT_EQ(format_message_time_at(local_secs(2024, 3, 13, 23, 59) + 59, kNow, QLocale(QLocale::C)).toStdString(),
              "23:59");
}

// Months are numbered from 1. Any number outside 1 to 12 gives an empty string, not a clamped
// name.
TEST(MonthNames, OnlyTwelveMonthsHaveNames) {
    EXPECT_EQ(month_short_en(1), "Jan");
    EXPECT_EQ(month_short_en(12), "Dec");
    EXPECT_TRUE(month_short_en(0).isEmpty());
    EXPECT_TRUE(month_short_en(13).isEmpty());
}

struct EscapeCase {
    const char *input;
    const char *escaped;
    const char *withBreaks;
};

class EscapeTable : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeTable, EscapesEveryMarkupCharacter) {
    const QString in = QString::fromUtf8(GetParam().input);
    EXPECT_EQ(escape_html(in).toStdString(), GetParam().escaped);
    EXPECT_EQ(escape_html_with_br(in).toStdString(), GetParam().withBreaks);
}

// An existing entity is escaped again, so "&lt;" becomes "&amp;lt;"; escaping twice therefore
// changes the text again. Only the `_br` variant touches line ends. It turns CR LF into one
// `<br/>`, a lone CR or lone LF into one each, and two LFs into two.
INSTANTIATE_TEST_SUITE_P(
    Markup, EscapeTable,
    ::testing::Values(EscapeCase{"a<b>c", "a&lt;b&gt;c", "a&lt;b&gt;c"}, EscapeCase{"&lt;", "&amp;lt;", "&amp;lt;"},
                      EscapeCase{"\"x\" 'y'", "&quot;x&quot; &#39;y&#39;", "&quot;x&quot; &#39;y&#39;"},
                      EscapeCase{"one\r\ntwo", "one\r\ntwo", "one<br/>two"},
                      EscapeCase{"one\rtwo\nthree", "one\rtwo\nthree", "one<br/>two<br/>three"},
                      EscapeCase{"\n\n", "\n\n", "<br/><br/>"}));

// Every link's label is drawn left to right between these two.
#define LTR_OPEN "\u202d"
// U+202D is the left-to-right override and U+202C pops it, so a label's characters are laid out in
// stored order.
#define LTR_CLOSE "\u202c"

struct LinkCase {
    const char *name;
    const char *input;
    bool linked;
    const char *output;
};

class LinkifyTable : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LinkifyTable, MakesAnchorsAndEscapesTheRest) {
    // Starting from "stale" shows that `out` is replaced and not appended to, including when no
    // link is found.
    QString out = QStringLiteral("stale");
    const bool linked = linkify_plain_text(QString::fromUtf8(GetParam().input), out);
    EXPECT_EQ(linked, GetParam().linked) << GetParam().name;
    EXPECT_EQ(out.toStdString(), GetParam().output) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Links, LinkifyTable,
    ::testing::Values(
        LinkCase{"empty", "", false, ""},
        LinkCase{"no link, markup stays inert", "<b>hi</b> & \"bye\"", false,
                 "&lt;b&gt;hi&lt;/b&gt; &amp; &quot;bye&quot;"},
        LinkCase{"www with full stop", "see www.example.org.", true,
                 "see <a href=\"http://www.example.org\">" LTR_OPEN "www.example.org" LTR_CLOSE "</a>."},
        LinkCase{"closing bracket and quote stay outside", "(https://a.io/x)\"", true,
                 "(<a href=\"https://a.io/x\">" LTR_OPEN "https://a.io/x" LTR_CLOSE "</a>)&quot;"},
        LinkCase{"short link host gets https", "t.me/corvid now", true,
                 "<a href=\"https://t.me/corvid\">" LTR_OPEN "t.me/corvid" LTR_CLOSE "</a> now"},
        LinkCase{"scheme in any case", "HTTP://X.ORG", true,
                 "<a href=\"HTTP://X.ORG\">" LTR_OPEN "HTTP://X.ORG" LTR_CLOSE "</a>"},
        LinkCase{"letters before the scheme stay plain", "xhttp://a.b", true,
                 "x<a href=\"http://a.b\">" LTR_OPEN "http://a.b" LTR_CLOSE "</a>"},
        LinkCase{"markup inside a link is escaped", "http://a.b/?q=<script>", true,
                 "<a href=\"http://a.b/?q=&lt;script\">" LTR_OPEN "http://a.b/?q=&lt;script" LTR_CLOSE "</a>&gt;"},
        LinkCase{"two links and a line break", "http://a.b\nwww.c.d", true,
                 "<a href=\"http://a.b\">" LTR_OPEN "http://a.b" LTR_CLOSE
                 "</a><br/><a href=\"http://www.c.d\">" LTR_OPEN "www.c.d" LTR_CLOSE "</a>"},
        LinkCase{"scheme alone is no link", "http:// x", false, "http:// x"},
        LinkCase{"tail strips into the prefix", "www.!", true, "<a href=\"www\">" LTR_OPEN "www" LTR_CLOSE "</a>.!"},
        // A link reads as the address it opens.
        LinkCase{"override inside a link", "https://evil.example/\u202emoc.elgoog", true,
                 "<a href=\"https://evil.example/moc.elgoog\">" LTR_OPEN "https://evil.example/moc.elgoog" LTR_CLOSE
                 "</a>"},
        LinkCase{"override before a link", "\u202e see https://a.b/c d", true,
                 " see <a href=\"https://a.b/c\">" LTR_OPEN "https://a.b/c" LTR_CLOSE "</a> d"},
        LinkCase{"isolates and marks", "\u2067x\u2069 \u200fhttps://a.b\u200e\u061c\u202b\u202a\u2066\u2068\u202c",
                 true, "x <a href=\"https://a.b\">" LTR_OPEN "https://a.b" LTR_CLOSE "</a>"}));

// The drawn x of each character of `part` in the rich text, in logical order; empty when the
// part is not found on one line.
QVector<qreal> drawn_positions(const QString &html, const QString &part) {
    // The text layout below needs an application object for its fonts, so one is set up before the
    // document is built.
    widget_test::ensureWidgetApp("ui_chats_tests");
    QTextDocument doc;
    doc.setHtml(html);
    // The wide text width keeps the measured part on one line unless it really wraps.
    doc.setTextWidth(4000);
    doc.size();  // lays the document out
    // Only the first occurrence is measured. Its position in the plain text is used as a document
    // position, which lines up because each block break counts as one character in both.
    const int at = doc.toPlainText().indexOf(part);
    if (at < 0) return {};
    const QTextBlock block = doc.findBlock(at);
    // Layout positions are relative to the block, so the block's start is subtracted.
    const QTextLine line = block.layout()->lineForTextPosition(at - block.position());
    QVector<qreal> xs;
    for (int i = 0; i < part.size(); ++i) {
        // A part that runs past the end of its line gives an empty result, so a wrapped label
        // counts the same as one not found.
        if (!line.isValid() || at + i - block.position() >= line.textStart() + line.textLength()) return {};
        // `cursorToX` gives the x before each character in logical order. For text drawn left to
        // right these values rise.
        xs << line.cursorToX(at + i - block.position());
    }
    return xs;
}

// The positions must rise strictly. Fewer than two positions fail, so an empty result from
// drawn_positions never passes.
bool left_to_right(const QVector<qreal> &xs) {
    if (xs.size() < 2) return false;
    for (int i = 1; i < xs.size(); ++i)
        if (xs[i] <= xs[i - 1]) return false;
    return true;
}

// What a link's label shows is drawn in the order of the address, whatever direction controls
// or right-to-left text the message holds.
TEST(Linkify, LabelsAreDrawnInTheOrderOfTheirAddress) {
    // The measure itself: an override left in a label draws it backwards.
    const QString spoof = QStringLiteral("<a href=\"x\">https://evil.example/\u202emoc.elgoog</a>");
    // The raw HTML still holds the override, which checks that the measure can see a reversal at
    // all. 10 is the length of "moc.elgoog".
    const QVector<qreal> reversed = drawn_positions(spoof, QStringLiteral("moc.elgoog"));
    ASSERT_EQ(reversed.size(), 10);
    EXPECT_FALSE(left_to_right(reversed));

    // 130 overrides exceed the Unicode bidi algorithm's maximum embedding depth of 125, so the
    // overflow handling of embedding levels is exercised too.
    const struct {
        const char *name;
        QString text;
        QString label;
    } cases[] = {
        {"override inside the link", QStringLiteral("https://evil.example/\u202emoc.elgoog"),
         QStringLiteral("https://evil.example/moc.elgoog")},
        {"override before the link", QStringLiteral("\u202e see https://a.example/c d"),
         QStringLiteral("https://a.example/c")},
        {"more overrides than embedding levels", QString(130, QChar(0x202e)) + QStringLiteral("https://a.example/c"),
         QStringLiteral("https://a.example/c")},
        {"right-to-left embedding left open", QStringLiteral("\u202bhttps://a.example/c/ d"),
         QStringLiteral("https://a.example/c/")},
        {"right-to-left words around",
         QStringLiteral("\u05e9\u05dc\u05d5\u05dd https://a.example/c/ \u05e2\u05d5\u05dc\u05dd"),
         QStringLiteral("https://a.example/c/")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString out;
        ASSERT_TRUE(linkify_plain_text(c.text, out));
        // The href must be the address with every direction control removed, not the raw text.
        EXPECT_TRUE(out.contains(QStringLiteral("href=\"") + c.label + QLatin1Char('"'))) << out.toStdString();
        // The label is measured in the rendered output, in which the override pair around it
        // applies.
        EXPECT_TRUE(left_to_right(drawn_positions(out, c.label))) << out.toStdString();
    }
}

TEST(Linkify, LongLinkLabelsGetBreakOpportunitiesButTargetsDoNot) {
    // Zero-width spaces are added after each "/", ".", "-", "_", "?", "=", "&" and "#" of the
    // label, and after the escaped "&amp;" as a whole, but not after ":". The href keeps the
    // address unbroken.
    const QString link = QStringLiteral("https://example.org/a-b_c?d=e&f#g");  // 34 characters
    ASSERT_GE(link.size(), 32);
    QString out;
    ASSERT_TRUE(linkify_plain_text(link, out));
    const QString zwsp(QChar(0x200B));
    const QString expectedLabel = QStringLiteral("https:") + QStringLiteral("/") + zwsp + QStringLiteral("/") + zwsp +
                                  QStringLiteral("example.") + zwsp + QStringLiteral("org/") + zwsp +
                                  QStringLiteral("a-") + zwsp + QStringLiteral("b_") + zwsp + QStringLiteral("c?") +
                                  zwsp + QStringLiteral("d=") + zwsp + QStringLiteral("e&amp;") + zwsp +
                                  QStringLiteral("f#") + zwsp + QStringLiteral("g");
    EXPECT_EQ(out, QStringLiteral("<a href=\"https://example.org/a-b_c?d=e&amp;f#g\">") + QChar(0x202d) +
                       expectedLabel + QChar(0x202c) + QStringLiteral("</a>"));

    // `out` is reused from the long link, so this also shows the result replaces the old text. At
    // 31 characters no breaks are added.
    const QString shortLink = QStringLiteral("https://example.org/abcdefghijk");  // 31 characters
    ASSERT_EQ(shortLink.size(), 31);
    ASSERT_TRUE(linkify_plain_text(shortLink, out));
    EXPECT_FALSE(out.contains(zwsp));
}

// A code point above U+FFFF becomes a surrogate pair, which is two QChars.
QString ucs4(char32_t c) { return QString::fromUcs4(&c, 1); }

// An empty text gives an empty text, and both variation selectors are removed. Three code points
// are mapped to other code points, while the fourth is passed through unchanged.
TEST(ReactionEmoji, DropsVariationSelectorsAndMapsMissingEmoji) {
    EXPECT_EQ(bb10EmojiForReactionDisplay(QString()), QString());
    EXPECT_EQ(bb10EmojiForReactionDisplay(ucs4(0x2764) + QChar(0xFE0F)), ucs4(0x2764));
    EXPECT_EQ(bb10EmojiForReactionDisplay(ucs4(0x2764) + QChar(0xFE0E)), ucs4(0x2764));
    EXPECT_EQ(bb10EmojiForReactionDisplay(ucs4(0x1F923)), ucs4(0x1F602));
    EXPECT_EQ(bb10EmojiForReactionDisplay(ucs4(0x1F92F)), ucs4(0x1F62E));
    EXPECT_EQ(bb10EmojiForReactionDisplay(ucs4(0x1F92C)), ucs4(0x1F621));
    EXPECT_EQ(bb10EmojiForReactionDisplay(ucs4(0x1F44D)), ucs4(0x1F44D));
}

struct PreviewCase {
    const char *name;
    QString input;
    QString expected;
};

class PreviewTable : public ::testing::TestWithParam<PreviewCase> {};

TEST_P(PreviewTable, OneLineCappedAt240) {
    EXPECT_EQ(chat_list_preview_text(GetParam().input), GetParam().expected) << GetParam().name;
}

// CR and LF each become one blank, so CR LF gives two, and a tab gives one. Past 240 UTF-16 units
// the text is cut and "..." added. The cut backs off to the start of the whole character it would
// split. For example, 239 x plus an emoji (2 units) would end mid-pair at 240, so the cut falls at
// 239. The family (8 units after 235 x), the flag (4 after 238) and the accented e (3 after 238)
// follow the same rule. Direction controls and control characters are removed before counting, so
// 120 overrides plus 240 x give 240 x with no dots. The explicit length 9 keeps the embedded NUL
// in the string.
INSTANTIATE_TEST_SUITE_P(
    Previews, PreviewTable,
    ::testing::Values(
        PreviewCase{"plain", QStringLiteral("hello"), QStringLiteral("hello")},
        PreviewCase{"CR LF gives two blanks", QStringLiteral("a\r\nb"), QStringLiteral("a  b")},
        PreviewCase{"lone LF", QStringLiteral("a\nb"), QStringLiteral("a b")},
        PreviewCase{"240 unchanged", QString(240, QLatin1Char('x')), QString(240, QLatin1Char('x'))},
        PreviewCase{"241 cut", QString(241, QLatin1Char('x')), QString(240, QLatin1Char('x')) + QStringLiteral("...")},
        PreviewCase{"cut never splits an emoji", QString(239, QLatin1Char('x')) + ucs4(0x1F600) + QStringLiteral("yy"),
                    QString(239, QLatin1Char('x')) + QStringLiteral("...")},
        // Nor a character made of several: a ZWJ family, a flag, a letter with its accents.
        PreviewCase{"cut never splits a family",
                    QString(235, QLatin1Char('x')) + ucs4(0x1F468) + QChar(0x200D) + ucs4(0x1F469) + QChar(0x200D) +
                        ucs4(0x1F467),
                    QString(235, QLatin1Char('x')) + QStringLiteral("...")},
        PreviewCase{"cut never splits a flag", QString(238, QLatin1Char('x')) + ucs4(0x1F1EB) + ucs4(0x1F1F7),
                    QString(238, QLatin1Char('x')) + QStringLiteral("...")},
        PreviewCase{"cut never splits accents", QString(238, QLatin1Char('x')) + QStringLiteral("e\u0301\u0302"),
                    QString(238, QLatin1Char('x')) + QStringLiteral("...")},
        // Someone else's text must not reorder or hide what the row shows.
        PreviewCase{"override makes a program look like a picture", QStringLiteral("evil\u202egnp.exe"),
                    QStringLiteral("evilgnp.exe")},
        PreviewCase{"LRE", QStringLiteral("a\u202ab"), QStringLiteral("ab")},
        PreviewCase{"RLE", QStringLiteral("a\u202bb"), QStringLiteral("ab")},
        PreviewCase{"PDF", QStringLiteral("a\u202cb"), QStringLiteral("ab")},
        PreviewCase{"LRO", QStringLiteral("a\u202db"), QStringLiteral("ab")},
        PreviewCase{"LRI", QStringLiteral("a\u2066b"), QStringLiteral("ab")},
        PreviewCase{"RLI", QStringLiteral("a\u2067b"), QStringLiteral("ab")},
        PreviewCase{"FSI", QStringLiteral("a\u2068b"), QStringLiteral("ab")},
        PreviewCase{"PDI", QStringLiteral("a\u2069b"), QStringLiteral("ab")},
        PreviewCase{"LRM", QStringLiteral("a\u200eb"), QStringLiteral("ab")},
        PreviewCase{"RLM", QStringLiteral("a\u200fb"), QStringLiteral("ab")},
        PreviewCase{"ALM", QStringLiteral("a\u061cb"), QStringLiteral("ab")},
        PreviewCase{"bell", QStringLiteral("ding\adong"), QStringLiteral("dingdong")},
        PreviewCase{"NUL, escape, DEL and a C1 control", QString::fromUtf16(u"a\u0000b\u001bc\u007fd\u009be", 9),
                    QStringLiteral("abcde")},
        PreviewCase{"tab gives a blank", QStringLiteral("a\tb"), QStringLiteral("a b")},
        PreviewCase{"zero-width joiner of an emoji stays", ucs4(0x1F468) + QChar(0x200D) + ucs4(0x1F469),
                    ucs4(0x1F468) + QChar(0x200D) + ucs4(0x1F469)},
        PreviewCase{"right-to-left letters stay in their order", QStringLiteral("\u05e9\u05dc\u05d5\u05dd 42"),
                    QStringLiteral("\u05e9\u05dc\u05d5\u05dd 42")},
        PreviewCase{"removed characters do not count towards 240",
                    QString(120, QChar(0x202e)) + QString(240, QLatin1Char('x')), QString(240, QLatin1Char('x'))}));

struct LetterCase {
    const char *name;
    QString title;
    QString letter;
};

class PlaceholderLetterTable : public ::testing::TestWithParam<LetterCase> {};

TEST_P(PlaceholderLetterTable, FirstWholeCharacterInUpperCase) {
    EXPECT_EQ(avatar_placeholder_letter(GetParam().title), GetParam().letter) << GetParam().name;
}

// Leading blanks and direction controls are skipped. The first whole character is upper-cased,
// keeping a surrogate pair, skin tone or combining accent with it. When nothing is left the result
// is "?". Markup is not interpreted, so "<b>" gives "<".
INSTANTIATE_TEST_SUITE_P(
    Letters, PlaceholderLetterTable,
    ::testing::Values(
        LetterCase{"latin lower case", QStringLiteral("alice"), QStringLiteral("A")},
        LetterCase{"leading blanks", QStringLiteral("  bob"), QStringLiteral("B")},
        LetterCase{"empty", QString(), QStringLiteral("?")},
        LetterCase{"only blanks", QStringLiteral("   "), QStringLiteral("?")},
        LetterCase{"cyrillic", QString::fromUtf8("жанна"), QString::fromUtf8("Ж")},
        LetterCase{"greek", QString::fromUtf8("ωmega"), QString::fromUtf8("Ω")},
        LetterCase{"han", QString::fromUtf8("北京"), QString::fromUtf8("北")},
        LetterCase{"emoji outside the BMP stays whole", ucs4(0x1F680) + QStringLiteral(" Rockets"), ucs4(0x1F680)},
        LetterCase{"emoji with skin tone", ucs4(0x1F44D) + ucs4(0x1F3FD) + QStringLiteral("x"),
                   ucs4(0x1F44D) + ucs4(0x1F3FD)},
        LetterCase{"combining accent stays with its letter", QStringLiteral("e") + QChar(0x0301) + QStringLiteral("va"),
                   QStringLiteral("E") + QChar(0x0301)},
        LetterCase{"direction override skipped", QChar(0x202E) + QStringLiteral("evil"), QStringLiteral("E")},
        LetterCase{"only a direction mark", QString(QChar(0x200F)), QStringLiteral("?")},
        LetterCase{"markup shows its first character", QStringLiteral("<b>bold</b>"), QStringLiteral("<")}));

}  // namespace
