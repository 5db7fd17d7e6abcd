// The message list at its end follows its newest rows: when the newest row grows (a reaction,
// an edit that lengthens it, a picture's size arriving, a thread's comment count) the list
// stays at its end, with the grown row's bottom at the list's bottom, so the next message that
// comes in is scrolled into view and marked read. A chat that stays open at its end while
// messages keep coming lets the rows far above the screen go, and pages them in again when the
// user scrolls up, with the read mark and a selection as they were. The conversation part with
// the chat list part, the real chat page and message rows, laid out offscreen.
#include "chats/chat_list_controller.h"
#include "conversation/chat_screen.h"
#include "conversation/conversation_controller.h"
#include "conversation/actions/message_actions.h"
#include "conversation/actions/message_selection.h"
#include "conversation/history/history_paging.h"
#include "conversation/history/message_history.h"
#include "conversation_wiring_test_support.h"
#include "support/case_names.h"
#include "support/fake_part_context.h"
#include "ui_kit/look.h"
#include "ui_kit/message_list_values.h"
#include "ui_kit/value_maps.h"
#include "widget_app_test_support.h"

#include <bb/cascades/application.h>
#include <bb/cascades/container.h>
#include <bb/cascades/datamodel.h>
#include <bb/cascades/listview.h>
#include <bb/cascades/pane.h>

#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace bb::cascades;

// Readable values in failure messages.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace {

Application *app() { return widget_test::ensureCascadesAppWithDataDir("conversation_test"); }

constexpr qint64 kPrivate = 10;
constexpr qint64 kChannel = 30;
constexpr qint64 kFirst = 1000;

enum class Growth { Reaction, Edit, PictureSize, ThreadCount, EditPastTheScreen };

struct GrowthCase {
    const char *name;
    Growth growth;
    qint64 chat;
    int rows;  // in the first page
};
void PrintTo(const GrowthCase &c, std::ostream *os) { *os << c.name; }

class ChatPageAtEnd : public ::testing::Test, public conversation_test::ChatListAndConversation {
public:
    void SetUp() override {
        app();
        makeParts(host);
        host.screens = {chatList->screen(), conversation->chatScreen().chatScreen};
        listScreen = chatList->screen();
        // The chat page fills the window as the program shows it.
        auto *page = new Page();
        page->setContent(conversation->chatScreen().chatScreen);
        app()->setScene(page);
        host.dispatch(widget_test::ev(R"({"type":"chat","id":10,"title":"Ten","chat_type":"private","order":"1000"})"));
        host.dispatch(
            widget_test::ev(R"({"type":"chat","id":30,"title":"Thirty","chat_type":"channel","order":"3000"})"));
        host.takeLines();
    }
    void TearDown() override {
        chatList.reset();
        conversation.reset();
        app()->setScene(nullptr);
        widget_test::drainEvents();
        delete listScreen;
    }

    ListView *list() { return conversation->messagesList(); }
    ArrayDataModel *rows() { return conversation->messagesModel(); }
    void dispatch(const QVariantMap &event) { host.dispatch(event); }

    // The chat opened with a first page of `count` incoming messages (the newest a photo without
    // its size for the picture case), the list at its end and the newest message read.
    void openWithPage(qint64 chat, int count, bool newestIsPhoto) {
        conversation->onChatTriggered(QVariantList{chatList->model()->findChatIndexById(chat)});
        conversation->onOpenChatTimeout();
        host.takeLines();
        dispatch({{"type", "history_begin"}, {"chat_id", chat}, {"gen", 1}, {"clear", true}});
        for (qint64 id = kFirst + count - 1; id >= kFirst; --id) {
            QVariantMap m{{"type", "message"},
                          {"chat_id", chat},
                          {"gen", 1},
                          {"id", id},
                          {"outgoing", false},
                          {"date", 1717200000},
                          {"sender_user_id", 1001},
                          {"content_type", "messageText"},
                          {"text", QString("message %1").arg(id)}};
            if (newestIsPhoto && id == kFirst + count - 1) {
                m.insert("content_type", "messagePhoto");
                m.insert("text", QString());
                m.insert("media_type", "photo");
                m.insert("media_file_id", 77);
            }
            dispatch(m);
        }
        dispatch({{"type", "history_end"}, {"chat_id", chat}, {"gen", 1}, {"clear", true}, {"count", count}});
        widget_test::settleLayout();
    }

    // The newest row ends at the list's bottom, or above it while the rows do not fill the list.
    ::testing::AssertionResult newestRowEndsAtTheBottom() {
        auto *item = qobject_cast<QWidget *>(list()->itemForRow(rows()->size() - 1));
        if (!item) return ::testing::AssertionFailure() << "the newest row is not shown";
        const qreal gap = list()->height() - item->mapTo(list(), QPoint(0, item->height())).y();
        const bool filled = list()->contentHeight() >= list()->height();
        if (gap < -1 || (filled && gap > 1))
            return ::testing::AssertionFailure() << "the newest row ends " << -gap << " px below the list's bottom";
        return ::testing::AssertionSuccess();
    }
    qreal newestRowHeight() {
        auto *item = qobject_cast<QWidget *>(list()->itemForRow(rows()->size() - 1));
        return item ? item->height() : -1;
    }

    FakePartContext host;
    QPointer<Container> listScreen;
};

class ListFollowsEnd : public ChatPageAtEnd, public ::testing::WithParamInterface<GrowthCase> {};

TEST_P(ListFollowsEnd, AtItsEndAfterTheNewestRowGrowsAndTheNextMessageIsRead) {
    const GrowthCase &c = GetParam();
    openWithPage(c.chat, c.rows, c.growth == Growth::PictureSize);
    const qint64 newest = kFirst + c.rows - 1;
    ASSERT_TRUE(list()->isAtEnd()) << "list " << list()->width() << "x" << list()->height() << " offset "
                                   << list()->scrollOffset() << " content " << list()->contentHeight() << " rows "
                                   << rows()->size() << " visible "
                                   << conversation->chatScreen().chatScreen->isVisible();
    ASSERT_TRUE(newestRowEndsAtTheBottom());
    ASSERT_EQ(host.takeLines(), QStringList{QString("read %1 %2").arg(c.chat).arg(newest)});
    const qreal before = newestRowHeight();

    switch (c.growth) {
        case Growth::Reaction:
            dispatch(widget_test::ev(QString(R"({"type":"message_reactions","chat_id":%1,"id":%2,
                "reactions":[{"emoji":"👍","count":2,"chosen":false},{"emoji":"❤","count":1,"chosen":true}]})")
                                         .arg(c.chat)
                                         .arg(newest)
                                         .toUtf8()
                                         .constData()));
            break;
        case Growth::Edit:
            dispatch({{"type", "message_update"},
                      {"chat_id", c.chat},
                      {"id", newest},
                      {"text", "message edited\nto run over\nseveral lines\nof the bubble\nnow"}});
            break;
        case Growth::PictureSize:
            // The photo's size comes with its picture: a tall one.
            dispatch({{"type", "message"},
                      {"chat_id", c.chat},
                      {"gen", 1},
                      {"id", newest},
                      {"media_w", 600},
                      {"media_h", 1200}});
            break;
        case Growth::EditPastTheScreen: {
            QStringList lines;
            for (int i = 1; i <= 40; ++i) lines << QString("line %1 of a long edit").arg(i);
            dispatch({{"type", "message_update"}, {"chat_id", c.chat}, {"id", newest}, {"text", lines.join('\n')}});
            break;
        }
        case Growth::ThreadCount:
            dispatch({{"type", "message_reply_count"}, {"chat_id", c.chat}, {"id", newest}, {"reply_count", 3}});
            break;
    }
    widget_test::settleLayout();
    ASSERT_GT(newestRowHeight(), before + 10) << c.name << ": the row did not grow";
    EXPECT_TRUE(list()->isAtEnd()) << c.name;
    EXPECT_TRUE(newestRowEndsAtTheBottom()) << c.name << ": the grown row";
    EXPECT_TRUE(conversation->history().messagesAtEnd()) << c.name;
    EXPECT_FALSE(conversation->chatScreen().jumpToBottomButton->isVisible()) << c.name;

    // The next message shows at the end and is read.
    dispatch({{"type", "message_new"},
              {"chat_id", c.chat},
              {"id", newest + 1},
              {"outgoing", false},
              {"content_type", "messageText"},
              {"text", "and one more"}});
    widget_test::settleLayout();
    EXPECT_TRUE(list()->isAtEnd()) << c.name;
    EXPECT_TRUE(newestRowEndsAtTheBottom()) << c.name << ": the next message";
    EXPECT_EQ(host.takeLines(), QStringList{QString("read %1 %2").arg(c.chat).arg(newest + 1)}) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Growths, ListFollowsEnd,
                         ::testing::Values(GrowthCase{"a reaction", Growth::Reaction, kPrivate, 30},
                                           GrowthCase{"an edit that lengthens it", Growth::Edit, kPrivate, 30},
                                           GrowthCase{"a picture's size arriving", Growth::PictureSize, kPrivate, 30},
                                           GrowthCase{"a thread's comment count", Growth::ThreadCount, kChannel, 30},
                                           // A chat that fit on the screen, at its beginning and its end.
                                           GrowthCase{"a short chat's edit that runs past the screen",
                                                      Growth::EditPastTheScreen, kPrivate, 4}),
                         case_names::FromCaseName());

// Messages keep coming while the user stays at the end: each is read as it shows; rows far above
// the screen are let go, but not while a selection is made; scrolling up pages them in again, in
// order, without a read mark for them and with the read mark of the outgoing side unchanged.
TEST_F(ChatPageAtEnd, RowsLetGoAboveKeepTheReadMarkAndTheSelection) {
    openWithPage(kPrivate, 30, false);
    host.takeLines();
    set_list_read_outbox_mark(list(), 900);
    const auto arrive = [this](qint64 from, qint64 to) {
        QStringList reads;
        for (qint64 id = from; id <= to; ++id) {
            dispatch({{"type", "message_new"},
                      {"chat_id", kPrivate},
                      {"id", id},
                      {"outgoing", false},
                      {"content_type", "messageText"},
                      {"text", QString("arrived %1").arg(id)}});
            widget_test::settleLayout();
            reads << host.takeLines();
        }
        return reads;
    };
    const auto readsOf = [](qint64 from, qint64 to) {
        QStringList out;
        for (qint64 id = from; id <= to; ++id) out << QString("read %1 %2").arg(kPrivate).arg(id);
        return out;
    };
    MessageSelection &selection = conversation->messageActions().selection();
    selection.setSelectionMode(true);
    selection.toggle(1005);
    host.takeLines();
    ASSERT_EQ(arrive(1030, 1529), readsOf(1030, 1529));
    EXPECT_EQ(rows()->size(), 530) << "nothing is let go while a selection is made";
    EXPECT_EQ(rowText(rows()->value(5).toMap(), rowkey::selected), "true");
    selection.setSelectionMode(false);
    host.takeLines();

    ASSERT_EQ(arrive(1530, 1629), readsOf(1530, 1629));
    EXPECT_LT(rows()->size(), HistoryPaging::kRowsKeptAtEnd + HistoryPaging::kLetGoBlock);
    EXPECT_EQ(rowInt(rows()->value(rows()->size() - 1).toMap(), rowkey::id), 1629);
    EXPECT_TRUE(list()->isAtEnd());
    EXPECT_TRUE(newestRowEndsAtTheBottom());

    // Scrolling up pages every row back in.
    const qint64 read = conversation->lastReadSentId();
    for (qint64 gen = 2; rowInt(rows()->value(0).toMap(), rowkey::id) > kFirst && gen < 40; ++gen) {
        list()->scrollToPosition(ScrollPosition::Beginning, ScrollAnimation::None);
        widget_test::settleLayout();
        conversation->history().onHistoryMoreTimeout();
        const qint64 from = rowInt(rows()->value(0).toMap(), rowkey::id);
        ASSERT_EQ(host.takeLines(), QStringList{QString("history_more %1 %2 50").arg(kPrivate).arg(from)});
        dispatch({{"type", "history_begin"},
                  {"chat_id", kPrivate},
                  {"gen", gen},
                  {"clear", false},
                  {"from_message_id", from}});
        for (qint64 id = from + 1; id >= std::max(kFirst, from - 50); --id)
            dispatch({{"type", "message"},
                      {"chat_id", kPrivate},
                      {"gen", gen},
                      {"id", id},
                      {"outgoing", false},
                      {"content_type", "messageText"},
                      {"text", QString("again %1").arg(id)}});
        dispatch({{"type", "history_end"}, {"chat_id", kPrivate}, {"gen", gen}, {"clear", false}, {"count", 52}});
        widget_test::settleLayout();
    }
    ASSERT_EQ(rows()->size(), 630);
    for (int i = 0; i < rows()->size(); ++i) ASSERT_EQ(rowInt(rows()->value(i).toMap(), rowkey::id), kFirst + i) << i;
    EXPECT_TRUE(host.takeLines().isEmpty()) << "no read mark for the rows paged in";
    EXPECT_EQ(conversation->lastReadSentId(), read);
    EXPECT_EQ(list()->property(listvalue::kReadOutboxMark).toLongLong(), 900);
    EXPECT_NE(rowText(rows()->value(5).toMap(), rowkey::selected), "true");
}

}  // namespace
