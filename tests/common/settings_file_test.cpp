/*
 * Checks the KEY=VALUE settings reader. parse_settings_text runs over a table of texts, and each
 * result is compared as an ordered list of key/value pairs. read_settings_file and settings_value
 * are then checked on a missing file and on a present one.
 */
#include "common/settings_file.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

using corvid::parse_settings_text;
using corvid::SettingsEntry;

namespace {

struct SettingsCase {
    const char *name;
    const char *text;
    std::vector<std::pair<std::string, std::string>> expected;
};

// Flattens the entries to key/value pairs so a whole parse compares with one EXPECT_EQ, which
// checks the order too.
std::vector<std::pair<std::string, std::string>> pairs(const std::vector<SettingsEntry> &entries) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto &e : entries) out.emplace_back(e.key, e.value);
    return out;
}

class SettingsText : public testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsText, Parses) { EXPECT_EQ(pairs(parse_settings_text(GetParam().text)), GetParam().expected); }

// The cases pin the parser's rules. Blanks around the key and the value are trimmed, and a
// trailing CR is dropped. Lines that start with '#' after blanks, lines with a leading '=', and
// lines with no '=' are all skipped. An empty value is kept. A repeated key takes the later value
// at the first key's position. Only the first '=' splits the line, quotes stay in the value, and
// keys are case-sensitive.
const SettingsCase kCases[] = {
    {"plain", "A=1\nB=2\n", {{"A", "1"}, {"B", "2"}}},
    {"blanks_around_key_equals_value", "  KEY \t=  some value \n", {{"KEY", "some value"}}},
    {"crlf_lines", "A=1\r\nB=2\r\n", {{"A", "1"}, {"B", "2"}}},
    {"comment_skipped", "# A=1\n  # B=2\nC=3", {{"C", "3"}}},
    {"leading_equals_skipped", "=x\n  =y\nD=4", {{"D", "4"}}},
    {"no_equals_skipped", "JUSTTEXT\nE=5", {{"E", "5"}}},
    {"empty_value_kept", "F=\n", {{"F", ""}}},
    {"later_key_wins_keeps_first_position", "A=1\nB=2\nA=3\n", {{"A", "3"}, {"B", "2"}}},
    {"value_keeps_later_equals_and_quotes", "URL=\"http://h/?a=b\"\n", {{"URL", "\"http://h/?a=b\""}}},
    {"last_line_without_lf", "G=7", {{"G", "7"}}},
    {"empty_text", "", {}},
    {"case_sensitive_keys", "a=1\nA=2", {{"a", "1"}, {"A", "2"}}},
};

// Names each instance after the case's name field, so the names must be unique and valid as test
// identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, SettingsText, testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SettingsFile, MissingFileGivesNothingAndSaysSo) {
    TempDir dir;
    // Starts as true, so the check below shows that read_settings_file itself cleared it for the
    // missing file.
    bool found = true;
    EXPECT_TRUE(corvid::read_settings_file(dir.file("absent.env"), &found).empty());
    EXPECT_FALSE(found);
    dir.write("x.env", "HUB_OPEN=chats\nHUB_TS_MS=5\n");
    auto entries = corvid::read_settings_file(dir.file("x.env"), &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(corvid::settings_value(entries, "HUB_OPEN"), "chats");
    // The third argument is the value returned when the key is absent.
    EXPECT_EQ(corvid::settings_value(entries, "HUB_CHAT_ID", "none"), "none");
}

}  // namespace
