// The message list under bars that come and go: a list at its end stays at its end when the
// room under it shrinks or grows; a list scrolled away stays where the user left it.
#include <gtest/gtest.h>

#include <bb/cascades/application.h>
#include <bb/cascades/container.h>
#include <bb/cascades/datamodel.h>
#include <bb/cascades/label.h>
#include <bb/cascades/layouts.h>
#include <bb/cascades/listview.h>
#include <bb/cascades/pane.h>

#include "conversation/list_end_keeper.h"
#include "widget_app_test_support.h"

using namespace bb::cascades;

namespace {

Application *app() { return widget_test::ensureCascadesAppWithDataDir("list_end_keeper_test"); }

class Rows : public ListItemProvider {
public:
    VisualNode *createItem(ListView *, const QString &) override {
        auto *item = new CustomListItem;
        auto *label = new Label;
        label->setObjectName(QStringLiteral("row_label"));
        label->setPreferredHeight(90);
        item->setContent(label);
        return item;
    }
    void updateItem(ListView *, VisualNode *item, const QString &, const QVariantList &,
                    const QVariant &data) override {
        item->findChild<Label *>(QStringLiteral("row_label"))->setText(data.toString());
    }
};

// A page as the chat page stacks it: the list takes the room the bar under it leaves.
struct Page_ {
    Page_() {
        app();
        root = new Container();
        root->setPreferredSize(720, 1280);
        list = new ListView(root);
        list->setVerticalAlignment(VerticalAlignment::Fill);
        auto *quota = new StackLayoutProperties();
        quota->setSpaceQuota(1);
        list->setLayoutProperties(quota);
        model = new ArrayDataModel(list);
        for (int i = 0; i < 60; ++i) model->append(QStringLiteral("message %1").arg(i));
        list->setDataModel(model);
        list->setListItemProvider(new Rows);  // the list takes it
        scroll = new ListScrollStateHandler(list);
        keeper = new ListEndKeeper(list, scroll);
        bar = new Container(root);
        bar->setPreferredHeight(0);
        bar->setVisible(false);
        page = new Page();
        page->setContent(root);
        app()->setScene(page);
        widget_test::settleLayout();
        list->scrollToPosition(ScrollPosition::End, ScrollAnimation::None);
        widget_test::settleLayout();
    }
    ~Page_() {
        app()->setScene(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void showBar(float height) {
        bar->setPreferredHeight(height);
        bar->setVisible(height > 0);
        widget_test::settleLayout();
    }
    bool atEnd() const { return list->isAtEnd() && scroll->isAtEnd(); }

    Container *root;
    ListView *list;
    ArrayDataModel *model;
    ListScrollStateHandler *scroll;
    ListEndKeeper *keeper;
    Container *bar;
    Page *page;
};

struct BarCase {
    const char *name;
    std::vector<float> bars;  // the bar's heights one after the other (0: closed)
};

class ListUnderBars : public ::testing::TestWithParam<BarCase> {};

TEST_P(ListUnderBars, AListAtItsEndStaysThere) {
    const BarCase &c = GetParam();
    Page_ p;
    ASSERT_TRUE(p.atEnd());
    const qreal fullHeight = p.list->height();
    for (float height : c.bars) {
        p.showBar(height);
        EXPECT_NEAR(p.list->height(), fullHeight - height, 1.0) << c.name << " bar " << height;
        EXPECT_TRUE(p.atEnd()) << c.name << " bar " << height << ": offset " << p.list->scrollOffset();
        // The newest row ends at the list's bottom edge, above the bar.
        VisualNode *last = p.list->itemForRow(p.model->size() - 1);
        ASSERT_NE(last, nullptr) << c.name;
        auto *w = qobject_cast<QWidget *>(last);
        EXPECT_NEAR(w->mapTo(p.list, QPoint(0, w->height())).y(), p.list->height(), 1.0) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Bars, ListUnderBars,
                         ::testing::Values(BarCase{"reply bar opens", {88}},
                                           BarCase{"composer grows line by line", {60, 100, 140, 180}},
                                           BarCase{"recording bar then back", {120, 0}},
                                           BarCase{"bar opens, closes, opens", {88, 0, 88}}),
                         [](const auto &info) {
                             std::string n = info.param.name;
                             for (char &ch : n)
                                 if (ch == ' ' || ch == ',') ch = '_';
                             return n;
                         });

// A list the user scrolled up keeps the rows it shows at the top; no jump to the end.
TEST(ListUnderBars, AListScrolledAwayStaysWhereItWas) {
    Page_ p;
    p.list->scroll(-900);
    widget_test::settleLayout();
    ASSERT_FALSE(p.atEnd());
    const qreal offset = p.list->scrollOffset();
    p.showBar(120);
    EXPECT_FALSE(p.atEnd());
    EXPECT_NEAR(p.list->scrollOffset(), offset, 0.5);
    EXPECT_FALSE(p.keeper->keptAtEnd());
    // Scrolled back to the end by the user, it is kept there again.
    p.list->scrollToPosition(ScrollPosition::End, ScrollAnimation::None);
    widget_test::settleLayout();
    p.showBar(0);
    p.showBar(200);
    EXPECT_TRUE(p.atEnd());
}

}  // namespace
