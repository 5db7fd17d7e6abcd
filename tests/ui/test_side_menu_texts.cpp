// How the own user reads on the account page and in the sidebar's "Account" entry.
#include <gtest/gtest.h>

#include "ui_kit/chat_row.h"
#include "side_menu/own_user.h"

namespace {

// One row of the table: the own user's id, name, username and phone as stored, then the five texts
// expected from them: the shown name, the handle, the phone text, the sidebar entry's title and
// the picture's placeholder letter.
struct UserCase {
    qint64 id;
    const char *name, *username, *phone;
    const char *shownName, *handle, *phoneText, *tabTitle, *letter;
};

// For example, the third row: " alex morgan " is trimmed to "alex morgan", "alexm" becomes
// "@alexm", and "15550001000" becomes "+15550001000". The entry's title puts the name on the first
// line and the phone and handle on a second. A username that already starts with "@" keeps a
// single one, a phone of blanks gives no text, id 42 without a name reads "User 42", and id 0
// without a name gives the title "Account".
TEST(OwnUserTexts, TableOfUsers) {
    const UserCase cases[] = {
        // Before the first "me": nothing but the entry's own title.
        {0, "", "", "", "", "", "", "Account", "?"},
        {42, "", "", "", "User 42", "", "", "User 42", "U"},
        {42, "  alex morgan ", "alexm", "15550001000", "alex morgan", "@alexm", "+15550001000",
         "alex morgan\n+15550001000 @alexm", "A"},
        {7, "Maya", "@mayap", "+4930123", "Maya", "@mayap", "+4930123", "Maya\n+4930123 @mayap", "M"},
        {7, "Maya", "", "   ", "Maya", "", "", "Maya", "M"},
        {7, "Maya", "mayap", "", "Maya", "@mayap", "", "Maya\n@mayap", "M"},
        {0, "", "mayap", "4930123", "", "@mayap", "+4930123", "@mayap", "?"},
        {0, "", "", "4930123", "", "", "+4930123", "+4930123", "?"},
        {9, "émile", "", "", "émile", "", "", "émile", "É"},
    };
    for (const UserCase &c : cases) {
        OwnUser user;
        user.id = c.id;
        user.name = QString::fromUtf8(c.name);
        user.username = QString::fromUtf8(c.username);
        user.phone = QString::fromUtf8(c.phone);
        // The letter is taken from the shown name, after trimming and the "User N" fallback, so
        // "User 42" gives "U", "émile" gives "É", and an empty name gives "?".
        const QString shown = own_user_display_name(user);
        EXPECT_EQ(shown, QString::fromUtf8(c.shownName)) << c.name;
        EXPECT_EQ(own_user_handle(user.username), QString::fromUtf8(c.handle)) << c.username;
        EXPECT_EQ(formatMenuPhone(user.phone), QString::fromUtf8(c.phoneText)) << c.phone;
        EXPECT_EQ(account_tab_title(user), QString::fromUtf8(c.tabTitle)) << c.name;
        EXPECT_EQ(avatar_placeholder_letter(shown), QString::fromUtf8(c.letter)) << c.name;
    }
}

}  // namespace
