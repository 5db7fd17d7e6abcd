// The probe's list commands: a control inside a given row, the model changes and painted
// frames of a watched list, and a measured fling.

#include <QJsonArray>
#include <gtest/gtest.h>

#include "bb/cascades/container.h"
#include "bb/cascades/gestures.h"
#include "bb/cascades/label.h"
#include "bb/cascades/listview.h"
#include "toolkit_test_support.h"

using namespace bb::cascades;
using corvid::probe::call;

// Registered at static initialization, so the shared application exists before any fixture shows a
// list.
static ::testing::Environment* const appEnvironment =
    ::testing::AddGlobalTestEnvironment(new toolkit_test::AppEnvironment);

namespace {

// Rows 120 px high with a tappable "cell_button" that records which row's value it showed.
class ButtonProvider : public ListItemProvider {
public:
    // Each row is a 120 px Container holding an empty Label named "cell_button". updateItem fills
    // in the text later, so the tap lambda reads it at tap time and records the value the row
    // shows then.
    VisualNode* createItem(ListView*, const QString&) override {
        auto* item = new CustomListItem;
        auto* box = new Container;
        box->setPreferredHeight(120);
        auto* label = new Label(box);
        label->setObjectName("cell_button");
        auto* tap = new TapHandler;
        QObject::connect(tap, &TapHandler::tapped, label, [this, label](TapEvent*) { tappedTexts << label->text(); });
        label->addGestureHandler(tap);
        item->setContent(box);
        return item;
    }
    // Precondition: the item came from createItem, so findChild finds the named label.
    void updateItem(ListView*, VisualNode* item, const QString&, const QVariantList&, const QVariant& data) override {
        item->findChild<Label*>("cell_button")->setText(data.toString());
    }
    QStringList tappedTexts;
};

// A fresh 600 px list over rows "row 0" to "row 39". At 120 px a row about five fit, so row 2
// starts on screen and row 39 does not.
class ProbeLists : public ::testing::Test {
protected:
    void SetUp() override {
        list = new ListView;
        list->setObjectName("probe_list");
        list->setPreferredHeight(600);
        list->setDataModel(&model);
        list->setListItemProvider(&provider);
        QVariantList values;
        for (int i = 0; i < 40; ++i) values << QStringLiteral("row %1").arg(i);
        model.append(values);
        toolkit_test::show(list);
    }
    // ok is false until the list is watched; the record holds "changes" and "frames".
    QJsonObject watched() { return call("watched", {{"name", "probe_list"}}); }

    ArrayDataModel model;
    ButtonProvider provider;
    ListView* list = nullptr;
};

TEST_F(ProbeLists, TapReachesTheNamedControlOfTheGivenRow) {
    ASSERT_TRUE(call("tap", {{"list", "probe_list"}, {"row", 2}, {"name", "cell_button"}}).value("ok").toBool());
    EXPECT_EQ(provider.tappedTexts, QStringList{"row 2"});

    struct Case {
        QJsonObject request;
        const char* error;
    };
    // These are refused as off screen (row 39), as an unknown list, and as an unknown control in a
    // row that is shown.
    const Case refused[] = {
        {{{"list", "probe_list"}, {"row", 39}, {"name", "cell_button"}}, "not shown"},
        {{{"list", "no_such_list"}, {"row", 0}}, "no list named"},
        {{{"list", "probe_list"}, {"row", 1}, {"name", "no_such_control"}}, "no control named"},
    };
    for (const Case& c : refused) {
        QJsonObject request = c.request;
        // dispatch takes the command from the request's own "cmd" field, unlike call.
        request.insert("cmd", "tap");
        const QJsonObject reply = corvid::probe::dispatch(request);
        EXPECT_FALSE(reply.value("ok").toBool());
        EXPECT_TRUE(reply.value("error").toString().contains(c.error)) << reply.value("error").toString().toStdString();
    }
    // None of the refused requests reached a label.
    EXPECT_EQ(provider.tappedTexts.size(), 1);
}

// A tap without a control name activates the row. trigger needs neither the row on screen nor the
// list visible, but row 40 is past the last of 40 rows and is refused.
TEST_F(ProbeLists, TriggerActivatesARowAlsoWhileTheListIsHidden) {
    QList<int> triggered;
    // For this flat model the first element of the index path is the row.
    QObject::connect(list, &ListView::triggered, list, [&](const QVariantList& p) { triggered << p.value(0).toInt(); });
    ASSERT_TRUE(call("tap", {{"list", "probe_list"}, {"row", 1}}).value("ok").toBool());
    list->setVisible(false);
    EXPECT_TRUE(call("trigger", {{"name", "probe_list"}, {"row", 30}}).value("ok").toBool());
    EXPECT_FALSE(call("trigger", {{"name", "probe_list"}, {"row", 40}}).value("ok").toBool());
    EXPECT_EQ(triggered, (QList<int>{1, 30}));
}

TEST_F(ProbeLists, WatchRecordsEachModelChangeWithItsPlace) {
    EXPECT_FALSE(watched().value("ok").toBool()) << "not watched yet";
    ASSERT_TRUE(call("watch", {{"name", "probe_list"}}).value("ok").toBool());
    model.insert(0, QVariantList{"older 1", "older 2", "older 3"});
    model.append(QVariantList{"newer 1", "newer 2"});
    model.append(QVariant("newest"));
    model.replace(5, QVariant("changed"));
    model.removeAt(0);
    model.clear();

    const QJsonArray changes = watched().value("changes").toArray();
    struct Expected {
        const char* kind;
        int index;  // -1: not reported
        int count;
        int size;
    };
    // Traced from 40 rows: three inserted at 0 make 43; two appended start at 43 and make 45; one
    // value appended at 45 makes 46; the replace keeps 46; removing row 0 leaves 45; clear has no
    // index and counts -45, the rows lost.
    const Expected expected[] = {
        {"block", 0, 3, 43},   {"block", 43, 2, 45},  {"added", 45, 1, 46},
        {"updated", 5, 1, 46}, {"removed", 0, 1, 45}, {"reset", -1, -45, 0},
    };
    ASSERT_EQ(changes.size(), int(std::size(expected)));
    for (int i = 0; i < changes.size(); ++i) {
        const QJsonObject c = changes.at(i).toObject();
        SCOPED_TRACE(i);
        EXPECT_EQ(c.value("kind").toString(), QString::fromLatin1(expected[i].kind));
        // toInt(-1) turns an absent index into -1, which matches the reset entry.
        EXPECT_EQ(c.value("index").toInt(-1), expected[i].index);
        if (expected[i].kind != std::string("updated")) {
            EXPECT_EQ(c.value("count").toInt(), expected[i].count);
        }
        EXPECT_EQ(c.value("size").toInt(), expected[i].size);
    }
    // A new watch starts an empty record.
    call("watch", {{"name", "probe_list"}});
    EXPECT_TRUE(watched().value("changes").toArray().isEmpty());
}

TEST_F(ProbeLists, FramesNameTheRowsOnScreenWhenTheyWerePainted) {
    call("watch", {{"name", "probe_list"}});
    list->scrollToPosition(ScrollPosition::End);
    toolkit_test::app()->mainWindow()->repaint();
    toolkit_test::settle();
    const QJsonArray frames = watched().value("frames").toArray();
    ASSERT_FALSE(frames.isEmpty());
    const QJsonArray rows = frames.last().toObject().value("rows").toArray();
    ASSERT_FALSE(rows.isEmpty());
    // Row 39 last in the final frame shows that the scroll to the end was painted before the
    // record was read.
    EXPECT_EQ(rows.last().toInt(), 39);
    EXPECT_EQ(frames.last().toObject().value("size").toInt(), 40);
    // Only rows inside the list's rectangle: as many as its height holds, plus one cut row.
    EXPECT_LE(rows.size(), list->height() / 120 + 2);
    // Each frame's "at" is compared with the previous one, starting from 0, so the times must
    // never decrease.
    double last = 0;
    for (const QJsonValue& f : frames) {
        EXPECT_GE(f.toObject().value("at").toDouble(), last);
        last = f.toObject().value("at").toDouble();
    }
}

TEST_F(ProbeLists, FlingRunsFrameByFrameToTheEdge) {
    list->scrollToPosition(ScrollPosition::End);
    toolkit_test::settle();
    const QJsonObject up = call("fling", {{"name", "probe_list"}, {"dy", -240}});
    ASSERT_TRUE(up.value("ok").toBool()) << up.value("error").toString().toStdString();
    EXPECT_TRUE(up.value("atBeginning").toBool());
    // 40 rows of 120 px less the list's height, 240 px a frame.
    const int frames = up.value("frames").toArray().size();
    // The +239 rounds up: a 600 px list gives (4200 + 239) / 240 = 18, and one frame either way is
    // allowed.
    const int expected = (40 * 120 - list->height() + 239) / 240;
    EXPECT_GE(frames, expected - 1);
    EXPECT_LE(frames, expected + 1);
    // Each 240 px frame brings about two 120 px rows into view, each bound once.
    EXPECT_GE(up.value("binds").toDouble(), frames);
    EXPECT_LE(up.value("binds").toDouble(), 40);
    // Each frame tells the first row it showed, moving up to row 0.
    const QJsonArray firstRows = up.value("firstRows").toArray();
    ASSERT_EQ(firstRows.size(), frames);
    for (int i = 1; i < frames; ++i) EXPECT_LT(firstRows[i].toInt(), firstRows[i - 1].toInt()) << i;
    EXPECT_EQ(firstRows.last().toInt(), 0);
    // From row 0, three downward frames move at most 720 px, far short of the end, so atEnd stays
    // false.
    const QJsonObject capped = call("fling", {{"name", "probe_list"}, {"dy", 240}, {"max_frames", 3}});
    EXPECT_EQ(capped.value("frames").toArray().size(), 3);
    EXPECT_FALSE(capped.value("atEnd").toBool());
    // A zero step is refused.
    EXPECT_FALSE(call("fling", {{"name", "probe_list"}, {"dy", 0}}).value("ok").toBool());
}

}  // namespace
