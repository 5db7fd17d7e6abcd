// Where a text someone reads is cut: only between two grapheme clusters, whatever the limit
// counts (bytes or characters), and the limit always holds.
#include <gtest/gtest.h>

#include <string>

#include "text_cut.h"

namespace {

std::string times(const std::string& piece, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += piece;
    return out;
}

std::string a(size_t n) { return std::string(n, 'a'); }

// Four bytes each.
const std::string kGrin = "\xF0\x9F\x98\x80";
// Man, woman, girl, boy joined by ZWJ: 7 code points, 25 bytes, one character to the reader.
const std::string kFamily =
    "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7\xE2\x80\x8D\xF0\x9F\x91\xA6";
// Regional indicators F R (France) and D E (Germany): 2 code points, 8 bytes each flag.
const std::string kFrance = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";
const std::string kGermany = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";
// Thumbs up with a skin tone: 8 bytes.
const std::string kThumb = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";
// e with an acute and a circumflex: 5 bytes, one character.
const std::string kAccented = "e\xCC\x81\xCC\x82";
const std::string kAcute = "\xCC\x81";
// Two CJK characters, three bytes each, each a character of its own.
const std::string kHan = "\xE6\xBC\xA2";
const std::string kJi = "\xE5\xAD\x97";
// A Hangul syllable written as its three jamo: 9 bytes, one character.
const std::string kJamo = "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8";

struct Case {
    const char* name;
    std::string text;
    std::string expected;
    bool cut;
    size_t limit = 180;
};

TEST(TextCut, ByBytesOnlyBetweenClusters) {
    const Case cases[] = {
        {"ASCII at the limit exactly", a(180), a(180), false},
        {"ASCII one over", a(181), a(180), true},
        {"179 bytes then an emoji", a(179) + kGrin, a(179), true},
        {"an emoji ending at the limit", a(176) + kGrin + "x", a(176) + kGrin, true},
        {"a ZWJ family across the limit", a(170) + kFamily + "x", a(170), true},
        {"a family ending at the limit", a(155) + kFamily + "x", a(155) + kFamily, true},
        {"the limit between a flag's indicators", a(176) + kFrance + "x", a(176), true},
        {"the limit between two flags", a(172) + kFrance + kGermany, a(172) + kFrance, true},
        {"the limit inside the second flag", a(168) + kFrance + kGermany, a(168) + kFrance, true},
        {"a skin tone across the limit", a(176) + kThumb, a(176), true},
        {"combining accents across the limit", a(177) + kAccented + "x", a(177), true},
        {"CJK across the limit", a(178) + kHan + kJi, a(178), true},
        {"CJK: the limit between two characters", a(177) + kHan + kJi, a(177) + kHan, true},
        {"Hangul jamo across the limit", a(175) + kJamo, a(175), true},
        {"a family that does not fit whole", kFamily + kFamily, "", true, 20},
        // A letter carrying more marks than the limit: nothing of it rather than part of it.
        {"one cluster longer than the limit", "e" + times(kAcute, 100) + "x", "", true},
        {"the same after a word", "word e" + times(kAcute, 100), "word ", true},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(cut_text_to_bytes(text, c.limit), c.cut) << c.name;
        EXPECT_EQ(text, c.expected) << c.name;
    }
}

TEST(TextCut, ByCharactersOnlyBetweenClusters) {
    const std::string ya = "\xD1\x8F";
    const Case cases[] = {
        {"ASCII at the limit exactly", a(180), a(180), false},
        {"ASCII one over", a(181), a(180), true},
        {"two-byte letters at the limit", times(ya, 180), times(ya, 180), false},
        {"179 characters then an emoji", times(ya, 179) + kGrin + "x", times(ya, 179) + kGrin, true},
        {"a ZWJ family across the limit", a(176) + kFamily, a(176), true},
        {"the limit between a flag's indicators", a(179) + kFrance, a(179), true},
        {"combining accents across the limit", a(178) + kAccented, a(178), true},
        {"CJK across the limit", a(179) + kHan + kJi, a(179) + kHan, true},
        {"one cluster longer than the limit", "e" + times(kAcute, 200), "", true},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(cut_text_to_characters(text, c.limit), c.cut) << c.name;
        EXPECT_EQ(text, c.expected) << c.name;
    }
}

TEST(TextCut, IllFormedBytesAreNeverSplitFurther) {
    // A lone surrogate as json_unescape writes it (ED A0 80), three times across the limit:
    // the cut lands on a sequence start, whatever the iterator makes of the bytes.
    const std::string lone = "\xED\xA0\x80";
    std::string text = a(8) + times(lone, 3);
    EXPECT_TRUE(cut_text_to_bytes(text, 12));
    EXPECT_EQ(text, a(8) + lone);
    std::string empty;
    EXPECT_FALSE(cut_text_to_bytes(empty, 0));
    std::string one = "x";
    EXPECT_TRUE(cut_text_to_bytes(one, 0));
    EXPECT_EQ(one, "");
}

}  // namespace
