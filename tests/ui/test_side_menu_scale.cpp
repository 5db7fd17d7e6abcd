// The side menu at the interface's scales: its entries (the account's picture and two-line
// title, and the pages' entries) grow and shrink with the interface as the header bars do,
// at Small, the automatic scale of the 768x1280 screen, 1.3 and Large. Read from the probe's
// tree of the open menu.
#include "side_menu/side_menu.h"
#include "support/fake_part_context.h"
#include "support/probe_tree.h"
#include "ui_kit/look.h"
#include "ui_kit/ui_scale.h"
#include "widget_app_test_support.h"

#include <bb/cascades/application.h>
#include <bb/cascades/pane.h>
#include <bb/cascades/tabbedpane.h>
#include <corvid/probe/probe.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

bb::cascades::Application *app() { return widget_test::ensureCascadesApp("side_menu_scale_test", {}); }

using probe_tree::findNode;

struct OpenMenu {
    float scale = 0;
    int pictureSide = 0;    // the account entry's picture
    int accountHeight = 0;  // the account entry (picture and two lines of text)
    int titleHeight = 0;    // one page entry's title
    int entryHeight = 0;    // one page entry
};

// The menu as the controller builds it, for an interface scale mode saved as the interface
// page saves it, opened over an empty page.
OpenMenu openMenuAt(const char *mode) {
    app();
    FakePartContext context(QString(), qEnvironmentVariable("CORVID_PROGRAM_DIR"));
    QFile saved(context.dataDir() + QStringLiteral("/ui_scale.txt"));
    if (saved.open(QIODevice::WriteOnly)) saved.write(mode);
    saved.close();
    OpenMenu shown;
    shown.scale = context.look().detectUiScale(false, [](const QString &) {});
    auto menu = std::make_unique<SideMenu>(context);
    OwnUser me;
    me.id = 42;
    me.name = QStringLiteral("Alex Morgan");
    me.username = QStringLiteral("alexm");
    me.phone = QStringLiteral("15550001000");
    menu->setOwnUser(me);
    auto *page = new bb::cascades::Page();
    page->setContent(new bb::cascades::Container());
    bb::cascades::TabbedPane *pane = menu->buildPane(page, nullptr);
    app()->setScene(pane);
    menu->toggle();
    widget_test::settleLayout();

    const QJsonObject tree = corvid::probe::call(QStringLiteral("tree")).value("tree").toObject();
    shown.pictureSide = findNode(tree, "sidebar_tab_0_image").value("w").toInt();
    shown.accountHeight = findNode(tree, "sidebar_tab_0").value("h").toInt();
    shown.titleHeight = findNode(tree, "sidebar_tab_2_title").value("h").toInt();
    shown.entryHeight = findNode(tree, "sidebar_tab_2").value("h").toInt();
    app()->setScene(nullptr);
    menu.reset();
    widget_test::drainEvents();
    return shown;
}

TEST(SideMenuScale, EntriesFollowTheInterfaceScale) {
    const OpenMenu automatic = openMenuAt("auto");
    ASSERT_NEAR(automatic.scale, 0.83f, 1e-4) << "the 768x1280 screen's automatic scale";
    ASSERT_GT(automatic.pictureSide, 0);
    ASSERT_GT(automatic.titleHeight, 0);

    struct Case {
        const char *mode;
        float s;  // the interface scale, clamped as the header bars clamp it
    };
    const Case cases[] = {{"small", 0.6f}, {"1.3", 1.15f}, {"large", 1.15f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        const OpenMenu at = openMenuAt(c.mode);
        EXPECT_NEAR(screen_metrics(at.scale).s, c.s, 1e-4);
        const double ratio = c.s / screen_metrics(automatic.scale).s;
        // Each size in the same proportion to its size at the automatic scale as the
        // interface's (a text's height to within a pixel or two of rounding).
        EXPECT_NEAR(at.pictureSide, automatic.pictureSide * ratio, 1.5);
        EXPECT_NEAR(at.entryHeight, automatic.entryHeight * ratio, 3.0);
        EXPECT_NEAR(at.accountHeight, automatic.accountHeight * ratio, 4.0);
        EXPECT_NEAR(at.titleHeight, automatic.titleHeight * ratio, 3.0);
    }
}

}  // namespace
