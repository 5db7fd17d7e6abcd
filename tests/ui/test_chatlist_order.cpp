// Order of the chat list: the relation, the merge that places and moves rows, the bulk
// load, lookups through stale index hints and the scroll-to-top rule.
#include <gtest/gtest.h>

#include <bb/cascades/datamodel.h>

#include <QRandomGenerator>

#include "chats/chat_list_model.h"
#include "ui_kit/chat_row.h"

namespace {

// Builds a chat row whose values are all strings, titled "c<id>". The order key is written only
// when non-zero, so row(4, 0, 50) has no "order" key at all and exercises the order-0 rules.
// last_date is written only when it is 0 or above.
QVariantMap row(qint64 id, qint64 order, qint64 lastDate = -1) {
    QVariantMap r{{QStringLiteral("id"), QString::number(id)},
                  {QStringLiteral("title"), QStringLiteral("c%1").arg(id)}};
    if (order != 0) r.insert(QStringLiteral("order"), QString::number(order));
    if (lastDate >= 0) r.insert(QStringLiteral("last_date"), QString::number(lastDate));
    return r;
}

// aFirst says whether a must precede b. The test also checks the swapped pair, so aFirst = false
// claims that b strictly precedes a, and no case may be a tie.
struct PrecedesCase {
    const char *name;
    QVariantMap a;
    QVariantMap b;
    bool aFirst;
};

class PrecedesTable : public ::testing::TestWithParam<PrecedesCase> {};

// Each pair must give exactly one true result across the two directions. This catches a relation
// that is not asymmetric, or one that treats two distinct rows as equal.
TEST_P(PrecedesTable, StrictTotalOrder) {
    const PrecedesCase &c = GetParam();
    EXPECT_EQ(chat_row_precedes(c.a, c.b), c.aFirst) << c.name;
    EXPECT_EQ(chat_row_precedes(c.b, c.a), !c.aFirst) << c.name << " (swapped)";
}

// Written by hand because its order is text. It is compared with row(10, 0, 60): both count as
// order 0, and 60 is later than 50, so row 10 comes first.
const QVariantMap kTextOrder{{QStringLiteral("id"), QStringLiteral("9")},
                             {QStringLiteral("order"), QStringLiteral("abc")},
                             {QStringLiteral("last_date"), QStringLiteral("50")}};
// Written by hand because row() drops negative dates. Counted as date 0, it ties with row(1, 0,
// 0), so the greater id 9 comes first and the case expects aFirst = false.
const QVariantMap kNegativeDate{{QStringLiteral("id"), QStringLiteral("9")},
                                {QStringLiteral("last_date"), QStringLiteral("-40")}};

// Near 2^63 doubles are 1024 apart, so both 64-bit orders would round to the same double. The
// relation must compare them as integers to place ...705 first. In the no-date case, row 9 with
// date 1 outranks row 10 despite the smaller id.
INSTANTIATE_TEST_SUITE_P(
    Rows, PrecedesTable,
    ::testing::Values(PrecedesCase{"greater order first", row(1, 200), row(2, 100), true},
                      PrecedesCase{"same order, greater id first", row(7, 100), row(3, 100), true},
                      PrecedesCase{"positive order above order 0 with a later date", row(1, 1), row(2, 0, 999999),
                                   true},
                      PrecedesCase{"order 0: later date first", row(1, 0, 500), row(2, 0, 400), true},
                      PrecedesCase{"order 0, same date: greater id first", row(5, 0, 400), row(4, 0, 400), true},
                      PrecedesCase{"order 0: no date sorts below any date", row(9, 0, 1), row(10, 0), true},
                      PrecedesCase{"64-bit orders beyond double precision", row(1, 9221294780217032705LL),
                                   row(2, 9221294780217032704LL), true},
                      PrecedesCase{"negative order below order 0", row(1, 0), row(2, -5), true},
                      PrecedesCase{"text that is no number counts as 0", row(10, 0, 60), kTextOrder, true},
                      PrecedesCase{"negative date counts as 0", row(1, 0, 0), kNegativeDate, false}));

// Irreflexivity, which sorting needs from a strict order. It holds for a row with an order, one
// with only a date, and one with neither.
TEST(ChatRowPrecedes, NeverPrecedesItself) {
    for (const QVariantMap &r : {row(1, 5), row(2, 0, 7), row(3, 0)}) EXPECT_FALSE(chat_row_precedes(r, r));
}

// Members are built in declaration order, so the model exists before the list receives its
// address. The counters record every model signal, so a test can tell an in-place replace from a
// remove followed by an add.
class ChatListFixture : public ::testing::Test {
protected:
    ChatListFixture() : list(&model) {
        QObject::connect(&list, &ChatListModel::scrollToTopRequested, [this] { ++scrolls; });
        QObject::connect(&model, &bb::cascades::DataModel::itemUpdated, [this](QVariantList) { ++updates; });
        QObject::connect(&model, &bb::cascades::DataModel::itemAdded, [this](QVariantList) { ++adds; });
        QObject::connect(&model, &bb::cascades::DataModel::itemRemoved, [this](QVariantList) { ++removes; });
    }

    // Reads ids straight from the model in row order, bypassing the list's own lookup.
    std::vector<qint64> ids() const {
        std::vector<qint64> out;
        for (int i = 0; i < model.size(); ++i) out.push_back(chat_row_id(model.value(i).toMap()));
        return out;
    }
    // Goes through the list's lookup by chat id, not the model's index.
    QVariantMap at(qint64 chatId) const { return list.rowForChat(chatId); }
    // Called after setup so only the step under test is counted.
    void resetCounts() { updates = adds = removes = scrolls = 0; }

    bb::cascades::ArrayDataModel model;
    ChatListModel list;
    int updates = 0, adds = 0, removes = 0, scrolls = 0;
};

using Ids = std::vector<qint64>;

// Trace: 2 (300), then 5 and 3 tied at 200 with the greater id 5 first, then 1 (100). Row 4 has no
// order and goes last.
TEST_F(ChatListFixture, NewRowsGoToTheirOrderedPlace) {
    list.upsertChatRow(row(1, 100));
    list.upsertChatRow(row(2, 300));
    list.upsertChatRow(row(3, 200));
    list.upsertChatRow(row(4, 0, 50));
    list.upsertChatRow(row(5, 200));
    EXPECT_EQ(ids(), (Ids{2, 5, 3, 1, 4}));
}

// Orders 400, 300, 200, 100 give 4, 3, 2, 1. Order 350 puts row 1 between 4 and 3. The move shows
// up as one removal plus one addition, and the title, absent from the update, survives the merge.
TEST_F(ChatListFixture, ChangedOrderMovesOnlyThatRow) {
    for (qint64 id : {1, 2, 3, 4}) list.upsertChatRow(row(id, id * 100));
    ASSERT_EQ(ids(), (Ids{4, 3, 2, 1}));
    resetCounts();
    list.upsertChatRow({{QStringLiteral("id"), QStringLiteral("1")}, {QStringLiteral("order"), QStringLiteral("350")}});
    EXPECT_EQ(ids(), (Ids{4, 1, 3, 2}));
    EXPECT_EQ(removes, 1);
    EXPECT_EQ(adds, 1);
    EXPECT_EQ(at(1).value(QStringLiteral("title")).toString(), QStringLiteral("c1"));  // merged, not replaced
}

// last_text does not affect the order, so the row stays where it is. The model sees one
// itemUpdated and no removal.
TEST_F(ChatListFixture, TextOnlyChangeReplacesInPlace) {
    for (qint64 id : {1, 2}) list.upsertChatRow(row(id, id * 100));
    resetCounts();
    list.upsertChatRow(
        {{QStringLiteral("id"), QStringLiteral("1")}, {QStringLiteral("last_text"), QStringLiteral("hi")}});
    EXPECT_EQ(ids(), (Ids{2, 1}));
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(removes, 0);
}

// Both rows are order 0, so date decides. 300 beats 200 and row 1 moves to the top.
TEST_F(ChatListFixture, OrderZeroRowMovesWhenItsDateChanges) {
    list.upsertChatRow(row(1, 0, 100));
    list.upsertChatRow(row(2, 0, 200));
    ASSERT_EQ(ids(), (Ids{2, 1}));
    list.upsertChatRow(
        {{QStringLiteral("id"), QStringLiteral("1")}, {QStringLiteral("last_date"), QStringLiteral("300")}});
    EXPECT_EQ(ids(), (Ids{1, 2}));
}

// Re-sending the same values, or a map with only the id, leaves the merged row unchanged, so no
// model signal fires.
TEST_F(ChatListFixture, IdenticalMergeDoesNotTouchTheModel) {
    list.upsertChatRow(row(1, 100));
    resetCounts();
    list.upsertChatRow(row(1, 100));
    list.upsertChatRow({{QStringLiteral("id"), QStringLiteral("1")}});
    EXPECT_EQ(updates + adds + removes, 0);
}

// Neither row(0, …) nor an id that is not a number reaches the model.
TEST_F(ChatListFixture, IdZeroNeverEnters) {
    list.upsertChatRow(row(0, 100));
    list.upsertChatRow({{QStringLiteral("id"), QStringLiteral("abc")}});
    EXPECT_TRUE(ids().empty());
}

// A scroll is requested only when the list was marked at its beginning and the row lands at index
// 0. Row 3 reaches the top while the list is not at its beginning, and row 4 lands below the top,
// so neither scrolls. Moving row 4 to 400 does.
TEST_F(ChatListFixture, NewTopRowScrollsOnlyWhenTheListWasAtItsTop) {
    list.upsertChatRow(row(1, 100));
    resetCounts();
    list.setAtBeginning(true);
    list.upsertChatRow(row(2, 200));
    EXPECT_EQ(scrolls, 1);
    list.setAtBeginning(false);
    list.upsertChatRow(row(3, 300));
    EXPECT_EQ(scrolls, 1);
    list.setAtBeginning(true);
    list.upsertChatRow(row(4, 50));  // lands below the top
    EXPECT_EQ(scrolls, 1);
    list.upsertChatRow({{QStringLiteral("id"), QStringLiteral("4")}, {QStringLiteral("order"), QStringLiteral("400")}});
    EXPECT_EQ(scrolls, 2);  // a moved row reaching the top scrolls too
}

// beginBulkLoad empties the model, so row 99 disappears. After the update, orders 500, 300, 200
// already sort as 1, 2, 3, so endBulkLoad keeps that order. Outside the load, order 150 sends row
// 1 below row 3 (200).
TEST_F(ChatListFixture, BulkLoadAppendsInArrivalOrderAndSortsOnceAtTheEnd) {
    list.upsertChatRow(row(99, 1));
    resetCounts();
    list.beginBulkLoad();
    EXPECT_TRUE(ids().empty());
    list.upsertChatRow(row(1, 100));
    list.upsertChatRow(row(2, 300));
    list.upsertChatRow(row(3, 200));
    list.upsertChatRow({{QStringLiteral("id"), QStringLiteral("1")}, {QStringLiteral("order"), QStringLiteral("500")}});
    EXPECT_EQ(ids(), (Ids{1, 2, 3}));  // changed in place, never moved
    EXPECT_EQ(scrolls, 0);
    list.endBulkLoad();
    EXPECT_EQ(ids(), (Ids{1, 2, 3}));
    list.upsertChatRow({{QStringLiteral("id"), QStringLiteral("1")}, {QStringLiteral("order"), QStringLiteral("150")}});
    EXPECT_EQ(ids(), (Ids{2, 3, 1}));
}

// Rows appended directly to the model bypass the merge. The final sort puts row 5 (order 10)
// first, and x and y must keep their order, which only a stable sort guarantees.
TEST_F(ChatListFixture, StableSortKeepsArrivalOrderOfTiesItCannotSee) {
    // Rows whose ids do not parse compare equal; the sort must keep them as they came.
    list.beginBulkLoad();
    model.append(QVariant(
        QVariantMap{{QStringLiteral("id"), QStringLiteral("x")}, {QStringLiteral("title"), QStringLiteral("first")}}));
    model.append(QVariant(
        QVariantMap{{QStringLiteral("id"), QStringLiteral("y")}, {QStringLiteral("title"), QStringLiteral("second")}}));
    list.upsertChatRow(row(5, 10));
    list.endBulkLoad();
    ASSERT_EQ(model.size(), 3);
    EXPECT_EQ(model.value(1).toMap().value(QStringLiteral("title")).toString(), QStringLiteral("first"));
    EXPECT_EQ(model.value(2).toMap().value(QStringLiteral("title")).toString(), QStringLiteral("second"));
}

// With 4, 3, 2, 1 in the model, row 1 sits at 3. After the direct removal the model has 3 rows, so
// the stored index is out of range. The lookup must still return 2, then 3 again after the insert
// at 0.
TEST_F(ChatListFixture, LookupSurvivesStaleHints) {
    for (qint64 id : {1, 2, 3, 4}) list.upsertChatRow(row(id, id * 100));
    ASSERT_EQ(list.findChatIndexById(1), 3);  // hint stored
    model.removeAt(0);                        // behind the model's back: hint now points outside
    EXPECT_EQ(list.findChatIndexById(1), 2);
    model.insert(0, QVariant(row(8, 800)));
    EXPECT_EQ(list.findChatIndexById(1), 3);
    EXPECT_EQ(list.findChatIndexById(77), -1);
    EXPECT_EQ(list.findChatIndexById(0), -1);
}

// Only rows still in the list count as using a picture id; id 0 never does. Removing an id twice,
// or id 0, leaves row 2 untouched.
TEST_F(ChatListFixture, RemoveAndAvatarUse) {
    QVariantMap withPhoto = row(1, 100);
    withPhoto.insert(QStringLiteral("photo_small_id"), QStringLiteral("55"));
    list.upsertChatRow(withPhoto);
    list.upsertChatRow(row(2, 200));
    EXPECT_TRUE(list.isAvatarFileIdUsed(55));
    EXPECT_FALSE(list.isAvatarFileIdUsed(56));
    EXPECT_FALSE(list.isAvatarFileIdUsed(0));
    list.removeChatById(1);
    list.removeChatById(1);
    list.removeChatById(0);
    EXPECT_EQ(ids(), (Ids{2}));
    EXPECT_FALSE(list.isAvatarFileIdUsed(55));
}

// Outside a bulk load the list stays sorted after any sequence of merges and removals.
TEST_F(ChatListFixture, StaysSortedUnderRandomUpdates) {
    // A fixed seed makes all 2000 steps repeatable. what == 0 removes (one in ten); 1–5 set an
    // order, 4–9 set a date, so 4 and 5 set both. Orders are multiples of 1000 from 0 to 4000,
    // which gives many ties and many order-0 rows sorted by date.
    QRandomGenerator rng(12345);
    for (int step = 0; step < 2000; ++step) {
        const qint64 id = 1 + rng.bounded(50);
        const int what = rng.bounded(10);
        if (what == 0) {
            list.removeChatById(id);
        } else {
            QVariantMap r{{QStringLiteral("id"), QString::number(id)}};
            if (what < 6) r.insert(QStringLiteral("order"), QString::number(rng.bounded(5) * 1000));
            if (what >= 4) r.insert(QStringLiteral("last_date"), QString::number(rng.bounded(20)));
            list.upsertChatRow(r);
        }
        // Sorted means no row precedes the one above it. Equal neighbours are allowed.
        for (int i = 1; i < model.size(); ++i)
            ASSERT_FALSE(chat_row_precedes(model.value(i).toMap(), model.value(i - 1).toMap())) << "step " << step;
        // The index lookup and the row lookup must agree on whether the chat is present.
        ASSERT_EQ(list.findChatIndexById(id) >= 0, at(id).contains(QStringLiteral("id")));
    }
}

}  // namespace
