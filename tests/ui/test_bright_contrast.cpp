// The bright theme's fixed colours against what is drawn behind them: text at least 4.5:1,
// badges and icons at least 3:1 (contrast as the luminance ratio of the two colours), each
// keeping the hue it has in the dark theme. Read from the controls where a control draws it.
#include "chat_info/shared_list_providers.h"
#include "chats/chat_item_provider.h"
#include "chats/chat_list_controller.h"
#include "conversation/pinned/pinned_item_provider.h"
#include "messages/message_palette.h"
#include "side_menu/account_page.h"
#include "support/colour_contrast.h"
#include "support/fake_part_context.h"
#include "ui_kit/look.h"
#include "ui_kit/message_list_values.h"
#include "ui_kit/theme.h"
#include "widget_app_test_support.h"

#include <bb/cascades/application.h>
#include <bb/cascades/color.h>
#include <bb/cascades/imageview.h>
#include <bb/cascades/label.h>
#include <bb/cascades/listview.h>

#include <QColor>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace bb::cascades;

namespace {

using colour_contrast::contrast;

QTemporaryDir &root() {
    static QTemporaryDir dir;
    return dir;
}

Application *app() {
    return widget_test::ensureCascadesApp("bright_contrast_test", {{"CORVID_DATA_DIR", root().path() + "/data"}});
}

// A translucent colour as it shows over an opaque background.
QRgb over(QRgb colour, QRgb background) {
    const double a = qAlpha(colour) / 255.0;
    const auto mix = [a](int f, int b) { return static_cast<int>(std::lround(f * a + b * (1 - a))); };
    return qRgb(mix(qRed(colour), qRed(background)), mix(qGreen(colour), qGreen(background)),
                mix(qBlue(colour), qBlue(background)));
}

template <typename T>
T *child(VisualNode *item, const char *name) {
    return item->findChild<T *>(QString::fromLatin1(name));
}

unsigned textColour(Label *label) { return label ? label->textStyle()->color().argb() : 0u; }

// The colour in the middle of a picture file.
QRgb middleOf(const QUrl &picture) {
    const QImage image(picture.toLocalFile());
    return image.isNull() ? 0u : image.pixel(image.width() / 2, image.height() / 2);
}

constexpr double kText = 4.5;
constexpr double kGraphic = 3.0;
constexpr QRgb kWhite = 0xFFFFFFFFu;
constexpr QRgb kPlayMark = 0xFFF0F0F0u;  // the light icon colour of the play and file marks

}  // namespace

TEST(BrightContrast, TextAndBadgesReadOnWhatIsBehindThem) {
    app();
    const QRgb listBackground = list_background_color(false);

    // The chat list: a row with a preview and an unread badge.
    ListView chatList;
    ChatItemProvider chats(&chatList, 1.0f);
    chats.setDarkTheme(false);
    std::unique_ptr<VisualNode> chatRow(chats.createItem(&chatList, QString()));
    chats.updateItem(&chatList, chatRow.get(), QString(), {},
                     QVariantMap{{"id", "5"}, {"title", "Team"}, {"last_text", "See you"}, {"unread_count", "3"}});
    const QRgb badge = middleOf(child<ImageView>(chatRow.get(), "badge_circle")->imageSource());
    ASSERT_EQ(qAlpha(badge), 255) << "the bright badge is opaque";

    // The Files tab: the size and date line under the name.
    ListView fileList;
    set_list_dark_theme(&fileList, false);
    SharedFileItemProvider files(1.0f);
    std::unique_ptr<VisualNode> fileRow(files.createItem(&fileList, QString()));

    // The expanded pinned list on its pale panel.
    ListView pinnedList;
    set_list_dark_theme(&pinnedList, false);
    PinnedItemProvider pinned(&pinnedList, 1.0f);
    std::unique_ptr<VisualNode> pinnedRow(pinned.createItem(&pinnedList, QString()));

    // The account page: "@username" and the phone, and the version.
    Look look(root().path(), root().path() + "/data");
    look.setDarkTheme(false);
    AccountPage account(look);
    account.applyLook(look);

    using namespace msgcolour;
    const struct {
        const char *what;
        QRgb colour;
        QRgb background;
        double least;
    } cases[] = {
        {"chat list preview", textColour(child<Label>(chatRow.get(), "preview")), listBackground, kText},
        {"unread count on its badge", textColour(child<Label>(chatRow.get(), "badge_num")), badge, kText},
        {"unread badge on the list", badge, listBackground, kGraphic},
        {"files tab size and date", textColour(child<Label>(fileRow.get(), "shared_file_sub")), kWhite, kText},
        {"files tab size and date on the window", textColour(child<Label>(fileRow.get(), "shared_file_sub")),
         listBackground, kText},
        {"pinned list preview", textColour(child<Label>(pinnedRow.get(), "preview")),
         theme_color(ThemeRole::Pinned, false), kText},
        {"account @username", textColour(account.accountLine2Label), listBackground, kText},
        {"account phone", textColour(account.accountLine3Label), kWhite, kText},
        {"account version", textColour(account.accountVersionLabel), listBackground, kText},
        {"chosen reaction on an incoming bubble", chipTextChosen.light,
         over(chipBackgroundChosen.light, incomingBubble.light), kText},
        {"chosen reaction on an outgoing bubble", chipTextChosen.light,
         over(chipBackgroundChosen.light, outgoingBubble.light), kText},
        {"voice play mark in an incoming bubble", kPlayMark, over(iconBackground.light, incomingBubble.light),
         kGraphic},
        {"voice play mark in an outgoing bubble", kPlayMark, over(iconBackground.light, outgoingBubble.light),
         kGraphic},
        {"voice play mark without bubbles", kPlayMark, over(iconBackground.light, listBackground), kGraphic},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.colour, 0u) << "the control draws a colour";
        EXPECT_GE(contrast(over(c.colour, c.background), c.background), c.least)
            << QColor::fromRgba(c.colour).name().toStdString() << " on "
            << QColor::fromRgba(c.background).name().toStdString();
    }
}

// The dark theme keeps its colours; the bright one takes darker shades of the hues it had.
TEST(BrightContrast, EachColourKeepsItsHue) {
    app();
    ListView list;
    ChatItemProvider chats(&list, 1.0f);
    const QVariantMap data{{"id", "5"}, {"title", "Team"}, {"last_text", "See you"}, {"unread_count", "3"}};
    std::unique_ptr<VisualNode> row(chats.createItem(&list, QString()));
    chats.updateItem(&list, row.get(), QString(), {}, data);
    const QRgb darkBadge = middleOf(child<ImageView>(row.get(), "badge_circle")->imageSource());
    EXPECT_EQ(textColour(child<Label>(row.get(), "preview")), 0xFFB0B0B0u) << "the dark theme is unchanged";
    EXPECT_EQ(qAlpha(darkBadge), 128) << "the dark theme's badge stays translucent";
    EXPECT_NEAR(QColor::fromRgba(darkBadge).hslHue(), QColor(43, 124, 255).hslHue(), 2);
    chats.setDarkTheme(false);
    chats.updateItem(&list, row.get(), QString(), {}, data);  // a row drawn again in the new theme

    const QColor blue(0x2B, 0x7C, 0xFF);  // the blue of the bright theme's badges and chips
    const struct {
        const char *what;
        QColor before, now;
    } cases[] = {
        {"chat list preview", QColor(0xB0, 0xB0, 0xB0),
         QColor::fromRgba(textColour(child<Label>(row.get(), "preview")))},
        {"unread badge", blue, QColor::fromRgba(middleOf(child<ImageView>(row.get(), "badge_circle")->imageSource()))},
        {"chosen reaction", blue, QColor::fromRgba(msgcolour::chipBackgroundChosen.light)},
        {"voice and file icon", blue, QColor::fromRgba(msgcolour::iconBackground.light)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.now.hslSaturation() == 0, c.before.hslSaturation() == 0) << "a grey stays grey";
        if (c.before.hslSaturation() > 0) {
            EXPECT_NEAR(c.now.hslHue(), c.before.hslHue(), 3);
        }
        EXPECT_LE(c.now.lightness(), c.before.lightness()) << "darker on the bright background";
    }
}

// A program started in the bright theme draws its chat rows bright from the first row on.
TEST(BrightContrast, AChatListBuiltInTheBrightThemeDrawsBrightRows) {
    app();
    FakePartContext context;
    for (bool dark : {false, true}) {
        Look look(root().path(), root().path() + "/data");
        look.setDarkTheme(dark);
        ChatListController chats(context, look);
        ASSERT_TRUE(chats.itemProvider());
        EXPECT_EQ(chats.itemProvider()->darkTheme(), dark);
        delete chats.screen();
    }
}
