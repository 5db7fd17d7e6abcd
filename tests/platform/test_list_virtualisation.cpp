// ListView: virtualised rows, recycling, rebinding on replace, exact scroll edges,
// keeping the view steady when rows arrive.

#include <QPointer>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <vector>

#include "bb/cascades/container.h"
#include "bb/cascades/label.h"
#include "bb/cascades/listview.h"
#include "toolkit_test_support.h"

using namespace bb::cascades;

static ::testing::Environment* const appEnvironment =
    ::testing::AddGlobalTestEnvironment(new toolkit_test::AppEnvironment);

namespace {

// Rows as high as their value asks ({"h": px}), or 100 px; counts binds per row.
class CountingProvider : public ListItemProvider {
public:
    VisualNode* createItem(ListView*, const QString&) override {
        ++created;
        auto* item = new CustomListItem;
        auto* label = new Label;
        label->setObjectName("row_label");
        item->setContent(label);
        return item;
    }
    void updateItem(ListView*, VisualNode* item, const QString&, const QVariantList& path,
                    const QVariant& data) override {
        const int row = path.value(0).toInt();
        ++binds[row];
        lastData[row] = data;
        auto* label = item->findChild<Label*>("row_label");
        label->setText(data.toMap().value("text").toString());
        label->setPreferredHeight(float(data.toMap().value("h", 100).toDouble()));
    }
    int created = 0;
    std::map<int, int> binds;
    std::map<int, QVariant> lastData;
};

QVariantMap rowValue(int i, int h = 100) { return QVariantMap{{"text", QString("row %1").arg(i)}, {"h", h}}; }

class ListFixture : public ::testing::Test {
protected:
    void build(int rows, std::function<int(int)> height = nullptr) {
        toolkit_test::app();
        list = new ListView;
        list->setObjectName("list");
        model = new ArrayDataModel;
        QVariantList values;
        for (int i = 0; i < rows; ++i) values.append(rowValue(i, height ? height(i) : 100));
        model->append(values);
        list->setDataModel(model);
        provider = new CountingProvider;
        list->setListItemProvider(provider);
        state = new ListScrollStateHandler(list);
        toolkit_test::show(list);  // the page gives the list the whole 768 x 1280 window
    }

    int viewHeight() const { return list->height(); }

    ListView* list = nullptr;
    ArrayDataModel* model = nullptr;
    CountingProvider* provider = nullptr;
    ListScrollStateHandler* state = nullptr;
};

}  // namespace

TEST_F(ListFixture, CreatesItemsOnlyForVisibleRowsAndRecyclesThemToTheEnd) {
    build(10000);
    const int visibleRows = viewHeight() / 100 + 1;
    const int bound = visibleRows + 2 * 2 + 1;  // two rows of margin on each side
    EXPECT_LE(provider->created, bound);
    EXPECT_LE(list->shownRows().size(), bound);
    EXPECT_GE(list->shownRows().size(), visibleRows);
    EXPECT_EQ(list->shownRows().first(), 0);

    while (!list->isAtEnd()) list->scroll(350);
    toolkit_test::settle();
    EXPECT_LE(provider->created, bound) << "items are recycled, not created per row";
    EXPECT_EQ(list->shownRows().last(), 9999);
    // Every row passed on the way down was bound once it showed.
    for (int row : {0, 500, 5000, 9998, 9999}) EXPECT_GE(provider->binds[row], 1) << row;
    EXPECT_EQ(provider->lastData[9999].toMap().value("text").toString(), "row 9999");
    // Recycled items show the row they now belong to.
    auto* item = list->itemForRow(9999);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->findChild<Label*>("row_label")->text(), "row 9999");
}

TEST_F(ListFixture, ReplaceRebindsAShownRowEvenWithAnEqualValue) {
    build(100);
    const int before = provider->binds[3];
    model->replace(3, model->value(3));  // "replaced by itself"
    toolkit_test::settle();
    EXPECT_EQ(provider->binds[3], before + 1);

    model->replace(4, rowValue(4, 160));
    toolkit_test::settle();
    EXPECT_EQ(provider->lastData[4].toMap().value("h").toInt(), 160);
    EXPECT_EQ(list->itemForRow(4)->height(), 160) << "the row takes its new height";
    EXPECT_EQ(list->itemForRow(5)->y(), list->itemForRow(4)->y() + 160);

    // A row off screen is bound with its new value when it appears.
    model->replace(90, QVariantMap{{"text", "changed"}, {"h", 100}});
    list->scrollToPosition(ScrollPosition::End);
    toolkit_test::settle();
    EXPECT_EQ(list->itemForRow(90)->findChild<Label*>("row_label")->text(), "changed");
}

TEST_F(ListFixture, EdgesAndFirstVisibleRowAreExact) {
    struct Case {
        const char* what;
        int rows;
        std::function<void(ListView*)> act;
        bool atBeginning, atEnd;
        int firstVisible;  // -1: computed from the view height at the end
    };
    const Case cases[] = {
        {"shorter than the view", 5, [](ListView*) {}, true, true, 0},
        {"empty", 0, [](ListView*) {}, true, true, -2},
        {"long, at the top", 1000, [](ListView*) {}, true, false, 0},
        {"one pixel down", 1000, [](ListView* l) { l->scroll(1); }, false, false, 0},
        {"a row and a half down", 1000, [](ListView* l) { l->scroll(150); }, false, false, 1},
        {"at the end", 1000, [](ListView* l) { l->scrollToPosition(ScrollPosition::End); }, false, true, -1},
        {"end then back to the start", 1000,
         [](ListView* l) {
             l->scrollToPosition(ScrollPosition::End);
             l->scrollToPosition(ScrollPosition::Beginning);
         },
         true, false, 0},
        {"to row 40", 1000, [](ListView* l) { l->scrollToItem(QVariantList{40}); }, false, false, 40},
    };
    for (const Case& c : cases) {
        build(c.rows);
        QSignalSpy endSpy(state, &ListScrollStateHandler::atEndChanged);
        c.act(list);
        toolkit_test::settle();
        EXPECT_EQ(state->isAtBeginning(), c.atBeginning) << c.what;
        EXPECT_EQ(state->isAtEnd(), c.atEnd) << c.what;
        // At the end the first row partly on screen is the one holding the top edge.
        const int expectFirst = c.firstVisible == -1 ? (c.rows * 100 - viewHeight()) / 100 : c.firstVisible;
        if (c.firstVisible == -2) {
            EXPECT_TRUE(state->firstVisibleItem().isEmpty()) << c.what;
        } else {
            EXPECT_EQ(state->firstVisibleItem().value(0).toInt(), expectFirst) << c.what;
        }
        if (c.atEnd && c.rows > 5) {
            EXPECT_EQ(endSpy.count(), 1) << c.what << ": atEndChanged(true) exactly once";
        }
    }
}

TEST_F(ListFixture, EndOfRowsOfDifferentHeightsMeetsTheBottomExactly) {
    build(3000, [](int i) { return 60 + (i * 37) % 140; });
    list->scrollToPosition(ScrollPosition::End);
    toolkit_test::settle();
    EXPECT_TRUE(state->isAtEnd());
    auto* last = list->itemForRow(2999);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->y() + last->height(), viewHeight());
    EXPECT_EQ(last->height(), 60 + (2999 * 37) % 140);
}

TEST_F(ListFixture, APageInsertedAtTheTopKeepsTheRowsOnScreen) {
    build(200);
    list->scrollToItem(QVariantList{20});
    toolkit_test::settle();
    const int yBefore = list->itemForRow(20)->y();
    QVariantList page;
    for (int i = 0; i < 50; ++i) page.append(rowValue(-50 + i));
    model->insert(0, page);  // one block, as history pages arrive
    toolkit_test::settle();
    EXPECT_EQ(state->firstVisibleItem().value(0).toInt(), 70);
    auto* item = list->itemForRow(70);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->y(), yBefore);
    EXPECT_EQ(item->findChild<Label*>("row_label")->text(), "row 20");
}

TEST_F(ListFixture, StickToEndFollowsAppendedRows) {
    struct Case {
        ListViewStickToEdgePolicy::Type policy;
        bool staysAtEnd;
    };
    for (const Case& c :
         {Case{ListViewStickToEdgePolicy::End, true}, Case{ListViewStickToEdgePolicy::Default, false}}) {
        build(100);
        list->setStickToEdgePolicy(c.policy);
        list->scrollToPosition(ScrollPosition::End);
        toolkit_test::settle();
        ASSERT_TRUE(state->isAtEnd());
        model->append(rowValue(100));
        model->append(rowValue(101));
        toolkit_test::settle();
        EXPECT_EQ(state->isAtEnd(), c.staysAtEnd) << int(c.policy);
        EXPECT_EQ(list->itemForRow(101) != nullptr && list->itemForRow(101)->y() < viewHeight(), c.staysAtEnd);
    }
}

TEST_F(ListFixture, RemovingARowShiftsTheOthersUp) {
    build(30);
    model->removeAt(2);
    toolkit_test::settle();
    EXPECT_EQ(list->itemForRow(2)->findChild<Label*>("row_label")->text(), "row 3");
    EXPECT_EQ(list->itemForRow(2)->y(), 200);
    model->clear();
    toolkit_test::settle();
    EXPECT_TRUE(list->shownRows().isEmpty());
    EXPECT_TRUE(state->isAtBeginning() && state->isAtEnd());
}

TEST_F(ListFixture, ReleasingRecycledItemsDeletesThemAndLaterRowsGetNewOnes) {
    build(1000);
    QList<QPointer<VisualNode>> emptied;
    for (int row : list->shownRows()) emptied.append(list->itemForRow(row));
    ASSERT_FALSE(emptied.isEmpty());

    // An emptied list keeps its items for the next rows...
    model->clear();
    toolkit_test::settle();
    const int created = provider->created;
    for (const auto& item : emptied) EXPECT_FALSE(item.isNull());

    // ...until they are released; then they go, with what they hold.
    list->releaseRecycledItems();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const auto& item : emptied) EXPECT_TRUE(item.isNull());

    QVariantList values;
    for (int i = 0; i < 50; ++i) values.append(rowValue(i));
    model->append(values);
    toolkit_test::settle();
    EXPECT_GT(provider->created, created) << "the next rows are drawn on new items";
    ASSERT_NE(list->itemForRow(0), nullptr);
    EXPECT_EQ(list->itemForRow(0)->findChild<Label*>("row_label")->text(), "row 0");

    // Items on screen are not the list's to drop: they stay and keep their rows.
    const QPointer<VisualNode> shown = list->itemForRow(1);
    list->releaseRecycledItems();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(list->itemForRow(1), shown.data());
    list->scrollToPosition(ScrollPosition::End);
    toolkit_test::settle();
    EXPECT_EQ(list->itemForRow(49)->findChild<Label*>("row_label")->text(), "row 49");
}

// Scrolling towards the beginning through rows never measured: each row measured on the way
// changes the height guessed for all the others, and what is on screen must still move by the
// scrolled distance alone, as a fling through a long chat does frame by frame.
TEST_F(ListFixture, ScrollingUpThroughUnmeasuredRowsMovesTheScreenByTheScrollOnly) {
    // Mostly short rows with a tall one now and then, as texts with a picture among them.
    build(3000, [](int i) { return i % 23 == 0 ? 600 : 50 + (i * 37) % 90; });
    list->scrollToPosition(ScrollPosition::End);
    toolkit_test::settle();
    for (int frame = 0; frame < 150; ++frame) {
        const int row = state->firstVisibleItem().value(0).toInt();
        const int yBefore = list->itemForRow(row)->y();
        const int bindsBefore = int(provider->binds.size());
        list->scroll(-240);
        toolkit_test::settle();
        ASSERT_FALSE(state->isAtBeginning());
        auto* item = list->itemForRow(row);
        ASSERT_NE(item, nullptr) << "frame " << frame << ": row " << row << " left the screen";
        EXPECT_EQ(item->y(), yBefore + 240) << "frame " << frame << ", row " << row;
        // A 240 px step brings in at most the few rows that fit in it (and the margin).
        EXPECT_LE(int(provider->binds.size()) - bindsBefore, 8) << "frame " << frame;
    }
}

// A list scrolled to its beginning is at its beginning, also when its first rows were never
// measured (a page of older rows just put in front of them).
TEST_F(ListFixture, ScrollingToTheBeginningOverUnmeasuredRowsReachesIt) {
    build(60, [](int i) { return 50 + (i * 37) % 90; });
    list->scrollToItem(QVariantList{30});
    toolkit_test::settle();
    QVariantList page;
    for (int i = 0; i < 50; ++i) page.append(rowValue(-50 + i, i % 5 == 0 ? 500 : 40));
    model->insert(0, page);
    toolkit_test::settle();
    list->scrollToPosition(ScrollPosition::Beginning);
    toolkit_test::settle();
    EXPECT_TRUE(state->isAtBeginning());
    EXPECT_EQ(state->firstVisibleItem().value(0).toInt(), 0);
    ASSERT_NE(list->itemForRow(0), nullptr);
    EXPECT_EQ(list->itemForRow(0)->y(), 0);
}

// Rows that change height where the list stands: a list scrolled to its end stays at its end
// (its last row ends at the bottom), whether a row was replaced by a taller value, grew by
// itself, or the list was scrolled to its end right after the change; a list scrolled away
// keeps its first row on screen where it was, and a list that shows its beginning keeps that.
TEST_F(ListFixture, RowsChangingHeightKeepTheEdgeTheListStandsAt) {
    enum class Where { End, Middle, BothEdges };
    struct Case {
        const char* name;
        Where where;
        std::function<void(int row)> grow;
    };
    const auto taller = [this](int row) { model->replace(row, rowValue(row, 340)); };
    const std::vector<Case> cases = {
        {"the last row replaced by a taller one", Where::End, taller},
        {"the last row growing by itself", Where::End,
         [this](int row) { list->itemForRow(row)->findChild<Label*>("row_label")->setPreferredHeight(340); }},
        {"the last row replaced and the list scrolled to its end at once", Where::End,
         [this, taller](int row) {
             taller(row);
             list->scrollToPosition(ScrollPosition::End);
         }},
        {"a row on screen of a list scrolled away", Where::Middle, taller},
        {"the last row of a list that shows all its rows", Where::BothEdges, taller},
    };
    for (const Case& c : cases) {
        build(c.where == Where::BothEdges ? 10 : 200);
        if (c.where == Where::End) list->scrollToPosition(ScrollPosition::End);
        if (c.where == Where::Middle) list->scrollToItem(QVariantList{100});
        toolkit_test::settle();
        const int last = model->size() - 1;
        const int first = state->firstVisibleItem().value(0).toInt();
        const int firstY = list->itemForRow(first)->y();
        c.grow(c.where == Where::Middle ? first + 3 : last);
        toolkit_test::settle();
        switch (c.where) {
            case Where::End:
                EXPECT_TRUE(state->isAtEnd()) << c.name;
                ASSERT_NE(list->itemForRow(last), nullptr) << c.name;
                EXPECT_EQ(list->itemForRow(last)->height(), 340) << c.name;
                EXPECT_EQ(list->itemForRow(last)->y() + 340, viewHeight()) << c.name;
                break;
            case Where::Middle:
                EXPECT_FALSE(state->isAtEnd()) << c.name;
                EXPECT_EQ(list->itemForRow(first)->y(), firstY) << c.name;
                break;
            case Where::BothEdges:
                EXPECT_TRUE(state->isAtBeginning()) << c.name;
                EXPECT_EQ(list->itemForRow(0)->y(), 0) << c.name;
                break;
        }
    }
}

// Rows far above the screen removed in one block (a long chat letting its oldest rows go): the
// rows on screen stay where they are, and a list at its end stays at its end.
TEST_F(ListFixture, ABlockRemovedAboveTheScreenKeepsTheRowsOnScreen) {
    for (const bool atEnd : {true, false}) {
        build(600, [](int i) { return 60 + (i * 37) % 90; });
        list->scrollToItem(QVariantList{atEnd ? 599 : 400});
        if (atEnd) list->scrollToPosition(ScrollPosition::End);
        toolkit_test::settle();
        const int first = state->firstVisibleItem().value(0).toInt();
        const int y = list->itemForRow(first)->y();
        const QString text = list->itemForRow(first)->findChild<Label*>("row_label")->text();
        const int created = provider->created;
        model->removeRange(0, 250);
        toolkit_test::settle();
        EXPECT_EQ(state->firstVisibleItem().value(0).toInt(), first - 250) << atEnd;
        auto* item = list->itemForRow(first - 250);
        ASSERT_NE(item, nullptr) << atEnd;
        EXPECT_EQ(item->y(), y) << atEnd;
        EXPECT_EQ(item->findChild<Label*>("row_label")->text(), text) << atEnd;
        EXPECT_EQ(state->isAtEnd(), atEnd);
        EXPECT_EQ(provider->created, created) << "the items on screen are kept";
        if (atEnd) {
            EXPECT_EQ(list->itemForRow(349)->y() + list->itemForRow(349)->height(), viewHeight());
        }
    }
}
