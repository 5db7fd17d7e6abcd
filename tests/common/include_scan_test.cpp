// The include scanner the floors tests share (tests/support/include_scan.h): which lines are
// directives, with their line, path, kind and text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/include_scan.h"

namespace {

std::string describe(const std::vector<SourceInclude> &found) {
    std::string out;
    for (const SourceInclude &i : found)
        out += std::to_string(i.line) + (i.quoted ? " \"" : " <") + i.path + "> [" + i.directive + "]\n";
    return out;
}

TEST(IncludeScan, FindsTheDirectivesOfASourceText) {
    const struct {
        const char *text;
        const char *found;
    } cases[] = {
        {"", ""},
        {"#include \"auth.h\"\n", "1 \"auth.h> [#include \"auth.h\"]\n"},
        {"#include <string>\n#include \"ui_kit/look.h\"\n",
         "1 <string> [#include <string>]\n2 \"ui_kit/look.h> [#include \"ui_kit/look.h\"]\n"},
        // Blanks around "#" and "include", and none before the path; what follows the path is
        // not part of the directive.
        {"  #  include \"chats/row.h\"  // the row\n", "1 \"chats/row.h> [  #  include \"chats/row.h\"]\n"},
        {"#include<bb/cascades/label.h>\n", "1 <bb/cascades/label.h> [#include<bb/cascades/label.h>]\n"},
        {"\t#include \"a.h\"\r\n", "1 \"a.h> [\t#include \"a.h\"]\n"},
        // Lines are counted from 1, blank ones and the last one without a line feed too.
        {"// head\n\n#pragma once\n#include \"x/y.h\"", "4 \"x/y.h> [#include \"x/y.h\"]\n"},
        // A directive behind a comment or other text, a macro, an empty path: none.
        {"// #include \"auth.h\"\n", ""},
        {"/* #include \"auth.h\" */\n", ""},
        {"int x; #include \"auth.h\"\n", ""},
        {"#include AUTH_HEADER\n", ""},
        {"#include \"\"\n", ""},
        {"#define include \"auth.h\"\n", ""},
    };
    for (const auto &c : cases) EXPECT_EQ(describe(source_includes(c.text)), c.found) << c.text;
}

TEST(IncludeScan, TheFirstPartOfAPath) {
    EXPECT_EQ(first_path_part("ui_kit/look.h"), "ui_kit");
    EXPECT_EQ(first_path_part("bb/cascades/label.h"), "bb");
    EXPECT_EQ(first_path_part("engine_state.h"), "engine_state.h");
}

}  // namespace
