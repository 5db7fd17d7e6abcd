// Where a shown text is cut: only between two grapheme clusters, before its mark, and the
// limit (UTF-16 units, or UTF-8 bytes for a file name) always holds.
#include "ui_kit/display_cut.h"

#include <gtest/gtest.h>

namespace {

QString a(int n) { return QString(n, QLatin1Char('a')); }
QString ucs4(char32_t c) { return QString::fromUcs4(&c, 1); }
QString times(const QString &piece, int n) { return piece.repeated(n); }

const QString kEllipsis{QChar(kDisplayEllipsis)};
// Two units.
const QString kGrin = ucs4(0x1F600);
// Man, woman, girl, boy joined by ZWJ: 11 units, one character to the reader.
const QString kFamily =
    ucs4(0x1F468) + QChar(0x200D) + ucs4(0x1F469) + QChar(0x200D) + ucs4(0x1F467) + QChar(0x200D) + ucs4(0x1F466);
// Regional indicators F R and D E: 4 units each flag.
const QString kFrance = ucs4(0x1F1EB) + ucs4(0x1F1F7);
const QString kGermany = ucs4(0x1F1E9) + ucs4(0x1F1EA);
// Thumbs up with a skin tone: 4 units.
const QString kThumb = ucs4(0x1F44D) + ucs4(0x1F3FD);
// e with an acute and a circumflex: 3 units, one character.
const QString kAccented = QStringLiteral("e\u0301\u0302");
// Two CJK characters, one unit each, each a character of its own.
const QString kHanJi = QStringLiteral("\u6f22\u5b57");
// A Hangul syllable written as its three jamo: 3 units, one character.
const QString kJamo = QStringLiteral("\u1100\u1161\u11a8");

struct Case {
    const char *name;
    QString text;
    QString expected;
    int limit = 180;
};

TEST(DisplayCut, ElidesOnlyBetweenClusters) {
    const Case cases[] = {
        {"ASCII at the limit exactly", a(180), a(180)},
        {"ASCII one over", a(181), a(180) + kEllipsis},
        {"179 characters then an emoji", a(179) + kGrin, a(179) + kEllipsis},
        {"an emoji ending at the limit", a(178) + kGrin + "x", a(178) + kGrin + kEllipsis},
        {"a ZWJ family across the limit", a(175) + kFamily + "x", a(175) + kEllipsis},
        {"a family ending at the limit", a(169) + kFamily + "x", a(169) + kFamily + kEllipsis},
        {"the limit between a flag's indicators", a(178) + kFrance + "x", a(178) + kEllipsis},
        {"the limit between two flags", a(176) + kFrance + kGermany, a(176) + kFrance + kEllipsis},
        {"the limit inside the second flag", a(174) + kFrance + kGermany, a(174) + kFrance + kEllipsis},
        {"a skin tone across the limit", a(177) + kThumb, a(177) + kEllipsis},
        {"combining accents across the limit", a(178) + kAccented + "x", a(178) + kEllipsis},
        {"CJK: the limit between two characters", a(179) + kHanJi, a(179) + kHanJi.left(1) + kEllipsis},
        {"Hangul jamo across the limit", a(178) + kJamo, a(178) + kEllipsis},
        // A letter carrying more marks than the limit: nothing of it rather than part of it.
        {"one cluster longer than the limit", "e" + times(QStringLiteral("\u0301"), 200), kEllipsis},
        {"the same after a word", "word e" + times(QStringLiteral("\u0301"), 200), "word " + kEllipsis},
        {"a family that does not fit whole", kFamily + kFamily, kEllipsis, 8},
    };
    for (const Case &c : cases) {
        const QString cut = elide_for_display(c.text, c.limit);
        EXPECT_EQ(cut, c.expected) << c.name;
        EXPECT_LE(cut.size() - (cut == c.text ? 0 : 1), c.limit) << c.name;
        EXPECT_EQ(display_prefix(c.text, c.limit) + (cut == c.text ? QString() : kEllipsis), cut) << c.name;
    }
    // Another mark, or none.
    EXPECT_EQ(elide_for_display(a(175) + kFamily, 180, QStringLiteral("...")), a(175) + "...");
    EXPECT_EQ(display_prefix(a(175) + kFamily, 180), a(175));
    EXPECT_EQ(display_cut_position(a(3), 0), 0);
}

TEST(DisplayCut, FileNamesByUtf8BytesOnlyBetweenClusters) {
    const Case cases[] = {
        {"ASCII at the limit exactly", a(255), a(255), 255},
        {"ASCII one over", a(256), a(255), 255},
        // The family is 25 bytes: 230 + 25 = 255 fits, 231 + 25 does not.
        {"a family ending at the limit", a(230) + kFamily + "x", a(230) + kFamily, 255},
        {"a family across the limit", a(231) + kFamily, a(231), 255},
        {"a flag across the limit", a(251) + kFrance, a(251), 255},
        {"accents across the limit", a(252) + kAccented, a(252), 255},
        {"CJK (three bytes each) across the limit", a(251) + kHanJi, a(251) + kHanJi.left(1), 255},
        {"a family that does not fit whole", kFamily, QString(), 20},
    };
    for (const Case &c : cases) {
        const QString cut = display_prefix_utf8(c.text, c.limit);
        EXPECT_EQ(cut, c.expected) << c.name;
        EXPECT_LE(cut.toUtf8().size(), c.limit) << c.name;
    }
}

}  // namespace
