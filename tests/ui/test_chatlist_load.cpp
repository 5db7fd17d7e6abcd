// The chat list's full load against the fake context: a load that fails keeps the rows and
// is asked again after a growing wait, and the user hears of it when it keeps failing.
#include "chat_extras_test_support.h"
#include "support/fake_part_context.h"

#include <gtest/gtest.h>

#include <bb/cascades/datamodel.h>

#include <QTemporaryDir>
#include <QTimer>

#include "chats/chat_list_controller.h"
#include "chats/chat_load_retry.h"
#include "ui_kit/chat_row.h"
#include "ui_kit/look.h"

namespace {

using extras_test::ensureApp;
using extras_test::ev;

TEST(ChatListRetry, WaitGrowsToAMinute) {
    const struct {
        int failures;
        int delayMs;
    } cases[] = {{0, 2000}, {1, 2000}, {2, 4000}, {3, 8000}, {5, 32000}, {6, 60000}, {7, 60000}, {1000, 60000}};
    for (const auto &c : cases) EXPECT_EQ(chatListRetryDelayMs(c.failures), c.delayMs) << c.failures;
}

class ChatListLoad : public ::testing::Test {
protected:
    ChatListLoad() : context(dir.path(), dir.path()), look(dir.path(), dir.path()) {}
    void run(const char *json) { context.dispatch(ev(json)); }
    std::vector<qint64> ids() const {
        std::vector<qint64> out;
        bb::cascades::ArrayDataModel *rows = chatList.rows();
        for (int i = 0; i < rows->size(); ++i) out.push_back(chat_row_id(rows->value(i).toMap()));
        return out;
    }
    // The retry's time has come.
    void retryFires() {
        ASSERT_TRUE(chatList.loadRetryTimer()->isActive());
        QMetaObject::invokeMethod(const_cast<QTimer *>(chatList.loadRetryTimer()), "timeout");
    }

    // The application comes first: the list builds widgets.
    bool appReady = (ensureApp(), true);
    QTemporaryDir dir;
    FakePartContext context;
    Look look;
    ChatListController chatList{context, look};
};

using Ids = std::vector<qint64>;

TEST_F(ChatListLoad, FailedLoadKeepsTheListAndIsAskedAgain) {
    run(R"({"type":"chats_begin","gen":1})");
    run(R"({"type":"chat","id":10,"title":"Ten","order":"1000"})");
    run(R"({"type":"chats_end","gen":1})");
    EXPECT_FALSE(chatList.loadRetryTimer()->isActive());

    // One error: the row stays, a retry waits 2 s, nothing is said yet.
    run(R"({"type":"chats_begin","gen":2})");
    run(R"({"type":"chats_end","gen":2,"code":500,"message":"Internal Server Error"})");
    EXPECT_EQ(ids(), (Ids{10}));
    EXPECT_EQ(chatList.loadRetryTimer()->interval(), 2000);
    EXPECT_TRUE(context.takeToasts().isEmpty());
    context.takeLines();
    retryFires();
    EXPECT_EQ(context.takeLines(), QStringList{QStringLiteral("chats 60")});

    // It keeps failing: a longer wait, and the user is told.
    run(R"({"type":"chats_begin","gen":3})");
    run(R"({"type":"chats_end","gen":3,"code":500,"message":"Internal Server Error"})");
    EXPECT_EQ(ids(), (Ids{10}));
    EXPECT_EQ(chatList.loadRetryTimer()->interval(), 4000);
    EXPECT_EQ(context.takeToasts(),
              QStringList{QStringLiteral("Chats could not be loaded (Internal Server Error). Trying again in 4 s")});

    // A load someone else asked for runs meanwhile: no retry on top of it; it ends well.
    run(R"({"type":"chats_begin","gen":4})");
    EXPECT_FALSE(chatList.loadRetryTimer()->isActive());
    run(R"({"type":"chat","id":20,"title":"Twenty","order":"2000"})");
    run(R"({"type":"chat","id":10,"title":"Ten","order":"1000"})");
    run(R"({"type":"chats_end","gen":4})");
    EXPECT_EQ(ids(), (Ids{20, 10}));
    EXPECT_FALSE(chatList.loadRetryTimer()->isActive());

    // The count starts over after a good load; a lost login drops a waiting retry.
    run(R"({"type":"chats_begin","gen":5})");
    run(R"({"type":"chats_end","gen":5,"code":400,"message":""})");
    EXPECT_EQ(chatList.loadRetryTimer()->interval(), 2000);
    EXPECT_TRUE(context.takeToasts().isEmpty());
    context.fireLoginReset(false);
    EXPECT_FALSE(chatList.loadRetryTimer()->isActive());
}

// The first load at login fails: the list is empty until the retry fills it.
TEST_F(ChatListLoad, FirstLoadFailingFillsOnTheRetry) {
    run(R"({"type":"chats_begin","gen":1})");
    run(R"({"type":"chats_end","gen":1,"code":500,"message":"Internal Server Error"})");
    EXPECT_TRUE(ids().empty());
    context.takeLines();
    retryFires();
    ASSERT_EQ(context.takeLines(), QStringList{QStringLiteral("chats 60")});
    run(R"({"type":"chats_begin","gen":2})");
    run(R"({"type":"chat","id":10,"title":"Ten","order":"1000"})");
    run(R"({"type":"chats_end","gen":2})");
    EXPECT_EQ(ids(), (Ids{10}));
}

// A backend that ends during a load never writes its "chats_end": once the new backend is Ready
// the load is asked of it again (the rows the list had before stay until the new rows come); a
// load that ended, or failed and waits for its retry, is not asked twice.
TEST(ChatListLoadAcrossRestart, LoadCutShortByTheBackendsEndIsAskedAgain) {
    ensureApp();
    struct Case {
        const char *name;
        QStringList before;  // events before the backend ends ("ask": the list asks for a load)
        bool askedAgain;     // "chats 60" goes to the new backend at its Ready
        std::vector<qint64> rowsMeanwhile;
    } cases[] = {
        {"asked, the line lost with the backend", {"ask"}, true, {}},
        {"begun, no rows yet", {"ask", R"({"type":"chats_begin","gen":1})"}, true, {}},
        {"begun, some rows in",
         {"ask", R"({"type":"chats_begin","gen":1})", R"({"type":"chat","id":10,"title":"Ten","order":"1000"})"},
         true,
         {10}},
        {"a later load cut short keeps the earlier rows",
         {"ask", R"({"type":"chats_begin","gen":1})", R"({"type":"chat","id":10,"title":"Ten","order":"1000"})",
          R"({"type":"chat","id":20,"title":"Twenty","order":"2000"})", R"({"type":"chats_end","gen":1})", "ask",
          R"({"type":"chats_begin","gen":2})"},
         true,
         {20, 10}},
        {"ended", {"ask", R"({"type":"chats_begin","gen":1})", R"({"type":"chats_end","gen":1})"}, false, {}},
        {"failed, its retry waits",
         {"ask", R"({"type":"chats_begin","gen":1})", R"({"type":"chats_end","gen":1,"code":500,"message":"x"})"},
         false,
         {}},
        {"logged out meanwhile", {"ask", R"({"type":"chats_begin","gen":1})", "logout"}, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        FakePartContext context(dir.path(), dir.path());
        Look look(dir.path(), dir.path());
        ChatListController chatList{context, look};
        for (const QString &step : c.before) {
            if (step == "ask")
                chatList.loadChats();
            else if (step == "logout")
                context.fireLoginReset(true);
            else
                context.dispatch(ev(step.toUtf8().constData()));
        }
        context.takeLines();
        context.fireBackendRestarted();
        EXPECT_EQ(context.takeLines(), c.askedAgain ? QStringList{QStringLiteral("chats 60")} : QStringList{});
        std::vector<qint64> rows;
        for (int i = 0; i < chatList.rows()->size(); ++i)
            rows.push_back(chat_row_id(chatList.rows()->value(i).toMap()));
        EXPECT_EQ(rows, c.rowsMeanwhile);
        if (!c.askedAgain) continue;
        // The new backend's load ends it; a later restart asks nothing.
        context.dispatch(ev(R"({"type":"chats_begin","gen":1})"));
        context.dispatch(ev(R"({"type":"chat","id":30,"title":"Thirty","order":"3000"})"));
        context.dispatch(ev(R"({"type":"chats_end","gen":1})"));
        EXPECT_EQ(chatList.rows()->size(), 1);
        context.fireBackendRestarted();
        EXPECT_TRUE(context.takeLines().isEmpty());
    }
}

}  // namespace
