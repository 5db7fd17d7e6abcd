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

}  // namespace
