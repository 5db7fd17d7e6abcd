// "ui_theme.txt" as the interface reads it, and the colour roles of both themes.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "ui_kit/theme.h"

namespace {

// One ui_theme.txt case: the bytes written to the file, or nullptr to create no file, and whether
// load_theme_setting must answer dark.
struct ThemeFileCase {
    const char *name;
    const char *content;  // nullptr: no file
    bool dark;
};

class ThemeFileTable : public ::testing::TestWithParam<ThemeFileCase> {};

// Each case gets its own temporary directory, so no case sees another's file. Dark is expected for
// a missing file and for "dark", "true" or "1" after blanks are trimmed, in any case. Every other
// content gives false, including an empty file, "dark mode" and the case named not UTF-8.
TEST_P(ThemeFileTable, ReadsTheWordTrimmedInAnyCase) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Without content no file is made, which tests the default when ui_theme.txt is absent.
    if (GetParam().content) {
        QFile file(dir.filePath(QStringLiteral("ui_theme.txt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The QFile goes out of scope at the end of this block, closing the file before
        // load_theme_setting reads it.
        file.write(GetParam().content);
    }
    EXPECT_EQ(load_theme_setting(dir.path()), GetParam().dark) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Files, ThemeFileTable,
    ::testing::Values(ThemeFileCase{"no file", nullptr, true}, ThemeFileCase{"dark", "dark\n", true},
                      ThemeFileCase{"blanks and capitals", "  DaRk \r\n", true}, ThemeFileCase{"true", "TRUE", true},
                      ThemeFileCase{"one", "1\n", true}, ThemeFileCase{"bright", "bright\n", false},
                      ThemeFileCase{"empty file", "", false}, ThemeFileCase{"other word", "night", false},
                      ThemeFileCase{"two words", "dark mode", false}, ThemeFileCase{"zero", "0", false},
                      ThemeFileCase{"not UTF-8", "\xff\xfe", false}));

// The file says "bright", which reads as not dark, so a true result can only come from the
// unreadable file falling back to dark, as a missing file does.
TEST(ThemeFile, UnreadableFileGivesDark) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("ui_theme.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("bright");
    file.close();
    // An empty permission set clears every mode bit, so an ordinary process can no longer open the
    // file.
    file.setPermissions(QFileDevice::Permissions());
    // If the file still opens, the test cannot make it unreadable, so it is skipped rather than
    // failed.
    if (QFile(file.fileName()).open(QIODevice::ReadOnly)) GTEST_SKIP() << "running with rights that ignore file modes";
    EXPECT_TRUE(load_theme_setting(dir.path()));
}

// One role with the colour theme_color must return in the dark theme and in the light theme,
// compared as unsigned integers.
struct RoleCase {
    ThemeRole role;
    unsigned dark;
    unsigned light;
};

class ThemeRoleTable : public ::testing::TestWithParam<RoleCase> {};

// The second argument selects the theme: true gives the dark value and false the light one.
TEST_P(ThemeRoleTable, EachRoleHasItsPair) {
    EXPECT_EQ(theme_color(GetParam().role, true), GetParam().dark);
    EXPECT_EQ(theme_color(GetParam().role, false), GetParam().light);
}

// Several values repeat across roles. Blue is the same in both themes, Selection and Bar share the
// dark value, Pinned and Panel share the dark value, and Subtle and Muted share the light value.
INSTANTIATE_TEST_SUITE_P(
    Roles, ThemeRoleTable,
    ::testing::Values(
        RoleCase{ThemeRole::Bar, 0xFF1C1C1Cu, 0xFFEDEDEDu}, RoleCase{ThemeRole::Text, 0xFFFFFFFFu, 0xFF111111u},
        RoleCase{ThemeRole::Subtle, 0xFFCCCCCCu, 0xFF444444u}, RoleCase{ThemeRole::Muted, 0xFFB0B0B0u, 0xFF444444u},
        RoleCase{ThemeRole::Hint, 0xFF808080u, 0xFF666666u}, RoleCase{ThemeRole::Blue, 0xFF2B7CFFu, 0xFF2B7CFFu},
        RoleCase{ThemeRole::Accent, 0xFF4DA3FFu, 0xFF2B7CFFu}, RoleCase{ThemeRole::Selection, 0xFF1C1C1Cu, 0xFF2B7CFFu},
        RoleCase{ThemeRole::Pinned, 0xFF2A2A2Au, 0xFFFFF8E1u}, RoleCase{ThemeRole::Panel, 0xFF2A2A2Au, 0xFFF2F2F2u},
        RoleCase{ThemeRole::ReplyStrip, 0xFF7FBAFFu, 0xFF2B7CFFu},
        RoleCase{ThemeRole::EditStrip, 0xFF7BE39Au, 0xFF2EAF4Au}, RoleCase{ThemeRole::Lock, 0xBB000000u, 0x22000000u},
        RoleCase{ThemeRole::Separator, 0x4DFFFFFFu, 0x33000000u}, RoleCase{ThemeRole::Page, 0xFF121212u, 0xFFF8F8F8u}));

// Only the menu icon has a dark "_d" variant. back_icon_path takes no theme argument, so the back
// icon is the same in both themes.
TEST(ThemeIcons, MenuIconFollowsTheThemeAndBackDoesNot) {
    EXPECT_EQ(theme_icon_path(ThemeIcon::Menu, true), QStringLiteral("assets/osicons/scrolladex_scrolltab_grip_d.png"));
    EXPECT_EQ(theme_icon_path(ThemeIcon::Menu, false), QStringLiteral("assets/osicons/scrolladex_scrolltab_grip.png"));
    EXPECT_EQ(theme_icon_path(ThemeIcon::JumpToBottom, false), QStringLiteral("assets/osicons/dropdown_arrow.png"));
    EXPECT_EQ(back_icon_path(), QStringLiteral("assets/osicons/ic_previous.png"));
}

}  // namespace
