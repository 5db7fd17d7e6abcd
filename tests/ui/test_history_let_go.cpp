// A chat open at its end for hours: new messages keep coming, and the rows far above the screen
// beyond a bound are let go, so the list holds no more than that; scrolling up pages them in again
// like any older rows, none lost and in order. Nothing is let go while the rows are held: the
// user scrolled away, an older page is in flight, a selection is made.
#include "history_test_support.h"
#include "support/case_names.h"

#include "conversation/history/history_paging.h"
#include "ui_kit/message_list_values.h"

#include <functional>

using namespace history_test;

namespace {

using Ids = std::vector<qint64>;

constexpr int kKept = HistoryPaging::kRowsKeptAtEnd;
constexpr int kMost = HistoryPaging::kRowsKeptAtEnd + HistoryPaging::kLetGoBlock;

class HistoryLetGo : public HistoryFixture {
public:
    void arrive(qint64 from, qint64 to) {
        for (qint64 id = from; id <= to; ++id) {
            history->rowUpdates().handleMessageNew(messageNew(id));
            mostRows = std::max(mostRows, model->size());
        }
    }
    Ids range(qint64 first, qint64 last) const {
        Ids out;
        for (qint64 id = first; id <= last; ++id) out.push_back(id);
        return out;
    }
    // The user pulls the list to its top; the older page asked for comes.
    void pageBackOnce(qint64 gen) {
        history->onMessagesAtEndChanged(false);
        history->onMessagesAtBeginningChanged(true);
        history->onHistoryMoreTimeout();
        const qint64 from = ids().front();
        ASSERT_EQ(lines.last(), QString("history_more %1 %2 50").arg(kChat).arg(from));
        // As the backend answers: the page older than `from`, with `from` and the one after it.
        olderPage(gen, from, std::max<qint64>(1, from - 50), from + 1);
        history->onHistoryRestoreTimeout();
    }

    int mostRows = 0;
};

TEST_F(HistoryLetGo, RowsFarAboveTheEndAreLetGoAndPagedBackInOrder) {
    firstPage(1, 1, 60);
    ASSERT_TRUE(history->messagesAtEnd());
    arrive(61, 2000);
    EXPECT_LT(mostRows, kMost);
    EXPECT_EQ(ids(), range(2000 - model->size() + 1, 2000)) << "the newest rows stay, in order";
    EXPECT_GE(model->size(), kKept);
    EXPECT_TRUE(history->messageIdsInView().contains(2000));
    EXPECT_FALSE(history->messageIdsInView().contains(1)) << "a row let go is built again when it comes back";
    EXPECT_EQ(history->findMessageRowIndexById(2000), model->size() - 1);
    EXPECT_LT(history->findMessageRowIndexById(60), 0);
    EXPECT_TRUE(removed.isEmpty()) << "rows let go are not deleted messages";
    EXPECT_EQ(linesStartingWith("history_more"), 0) << "nothing is asked for while at the end";
    EXPECT_TRUE(
        std::any_of(logs.cbegin(), logs.cend(), [](const QString &l) { return l.startsWith("ui: history let go "); }));

    // Scrolling up brings every row back, once each and in order.
    qint64 gen = 2;
    while (ids().front() > 1 && gen < 100) pageBackOnce(gen++);
    EXPECT_EQ(ids(), range(1, 2000));
    EXPECT_EQ(history->messageIdsInView().size(), 2000);
    EXPECT_EQ(rowText(row(1), rowkey::text), "m1");
    EXPECT_EQ(rowText(row(1500), rowkey::text), "m1500");
}

// A chat whose whole history was loaded asks for older rows again once rows were let go.
TEST_F(HistoryLetGo, AChatPagedToItsFirstMessageAsksForTheRowsLetGo) {
    firstPage(1, 1, 60);
    history->onMessagesAtEndChanged(false);
    history->onMessagesAtBeginningChanged(true);
    history->onHistoryMoreTimeout();
    olderPage(2, 1, 1, 2);
    ASSERT_TRUE(history->historyNoMore());
    history->onHistoryRestoreTimeout();
    list->scrollToPosition(bb::cascades::ScrollPosition::End, bb::cascades::ScrollAnimation::None);
    history->onMessagesAtBeginningChanged(false);
    history->onMessagesAtEndChanged(true);
    arrive(61, 600);
    ASSERT_GT(ids().front(), 1);
    EXPECT_FALSE(history->historyNoMore());
    pageBackOnce(3);
    EXPECT_EQ(ids().back(), 600);
    EXPECT_TRUE(strictlyAscending(ids()));
}

struct HeldCase {
    const char *name;
    std::function<void(HistoryLetGo &)> hold;
    std::function<void(HistoryLetGo &)> release;
};
void PrintTo(const HeldCase &c, std::ostream *os) { *os << c.name; }

class RowsHeld : public HistoryLetGo, public ::testing::WithParamInterface<HeldCase> {
public:
    void scrollAway() { history->onMessagesAtEndChanged(false); }
    void backAtTheEnd() { history->onMessagesAtEndChanged(true); }
    void askOlderPage() { history->requestMoreHistoryFrom(1); }
    void olderPageComes() { olderPage(2, 1, 1, 2); }
    void select(bool on) { set_list_selection_mode(list, on); }
};

TEST_P(RowsHeld, NothingIsLetGoUntilTheyAreReleased) {
    firstPage(1, 1, 60);
    GetParam().hold(*this);
    arrive(61, 600);
    EXPECT_EQ(ids(), range(1, 600)) << GetParam().name;
    GetParam().release(*this);
    arrive(601, 601);
    EXPECT_LT(model->size(), kMost) << GetParam().name;
    EXPECT_EQ(ids().back(), 601);
}

INSTANTIATE_TEST_SUITE_P(
    Holds, RowsHeld,
    ::testing::Values(HeldCase{"scrolled away from the end",
                               [](HistoryLetGo &f) { static_cast<RowsHeld &>(f).scrollAway(); },
                               [](HistoryLetGo &f) { static_cast<RowsHeld &>(f).backAtTheEnd(); }},
                      HeldCase{"an older page in flight",
                               [](HistoryLetGo &f) { static_cast<RowsHeld &>(f).askOlderPage(); },
                               [](HistoryLetGo &f) { static_cast<RowsHeld &>(f).olderPageComes(); }},
                      HeldCase{"a selection", [](HistoryLetGo &f) { static_cast<RowsHeld &>(f).select(true); },
                               [](HistoryLetGo &f) { static_cast<RowsHeld &>(f).select(false); }}),
    case_names::FromCaseName());

}  // namespace
