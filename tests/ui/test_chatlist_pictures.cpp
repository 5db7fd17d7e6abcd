// The order in which the first screen's pictures are asked for after login: the pictures of the
// chat rows on screen first, in row order, then everything else in the order it was asked for,
// one line per 400 ms tick.
#include "chats/chat_list_controller.h"
#include "conversation/conversation_controller.h"
#include "conversation_wiring_test_support.h"
#include "support/fake_part_context.h"
#include "ui_kit/download_queue.h"
#include "ui_kit/file_transfers.h"
#include "ui_kit/look.h"
#include "widget_app_test_support.h"

#include <bb/cascades/application.h>
#include <bb/cascades/container.h>
#include <bb/cascades/datamodel.h>
#include <bb/cascades/listview.h>
#include <bb/cascades/pane.h>

#include <QPointer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace bb::cascades;

namespace {

Application *app() { return widget_test::ensureCascadesAppWithDataDir("chatlist_pictures_test"); }

constexpr int kUsers = 12;
constexpr int kChats = 40;
constexpr qint64 kFirstUserPicture = 100;
constexpr qint64 kFirstChatPicture = 500;

class FirstScreenPictures : public ::testing::Test, public conversation_test::ChatListAndConversation {
public:
    void SetUp() override {
        app();
        makeParts(host);
        host.screens = {chatList->screen(), conversation->chatScreen().chatScreen};
        host.showOnlyScreen(chatList->screen());
        chatPage = conversation->chatScreen().chatScreen;
        auto *page = new Page;
        page->setContent(chatList->screen());
        app()->setScene(page);
        // The queue moves only when the test ticks it, however slowly the layout runs.
        host.files().avatarQueue().timer().blockSignals(true);
    }
    void TearDown() override {
        chatList.reset();
        conversation.reset();
        app()->setScene(nullptr);  // takes the chat list's screen with it
        delete chatPage.data();
    }

    // The pictures asked for, in order, until the queue is empty.
    QList<qint64> askedPictures() {
        host.takeLines();
        QList<qint64> ids;
        DownloadQueue &queue = host.files().avatarQueue();
        for (int i = 0; i < kUsers + kChats + 5 && !queue.waiting().isEmpty(); ++i) queue.onTick();
        for (const QString &line : host.takeLines())
            if (line.startsWith("download ")) ids.append(line.mid(9).toLongLong());
        return ids;
    }
    QList<qint64> shownChatPictures() {
        QList<int> rows = chatList->listView()->shownRows();
        std::sort(rows.begin(), rows.end());
        QList<qint64> ids;
        for (int row : rows)
            ids.append(chatList->rows()->value(row).toMap().value("photo_small_id").toString().toLongLong());
        return ids;
    }

    FakePartContext host;
    QPointer<Container> chatPage;
};

}  // namespace

// The users' pictures come first (the backend reports the users before the chats), yet the
// rows on screen are asked for first, top down; then the users and the rows further down, in
// the order they were asked for; each picture once.
TEST_F(FirstScreenPictures, TheRowsOnScreenAreAskedForFirst) {
    host.dispatch({{"type", "auth_state"}, {"state", "Ready"}});
    for (int i = 0; i < kUsers; ++i)
        host.dispatch({{"type", "user"},
                       {"id", 7000 + i},
                       {"name", QString("User %1").arg(i)},
                       {"photo_small_id", kFirstUserPicture + i}});
    host.dispatch({{"type", "chats_begin"}});
    // Newest first: chat 0 is on top.
    for (int i = 0; i < kChats; ++i)
        host.dispatch({{"type", "chat"},
                       {"id", 9000 + i},
                       {"title", QString("Group %1").arg(i)},
                       {"chat_type", "supergroup"},
                       {"order", QString::number(100000 - i)},
                       {"photo_small_id", kFirstChatPicture + i}});
    host.dispatch({{"type", "chats_end"}});
    widget_test::settleLayout();

    const QList<qint64> shown = shownChatPictures();
    ASSERT_GE(shown.size(), 3);
    ASSERT_LT(shown.size(), kChats) << "the window shows a part of the list";
    EXPECT_EQ(shown.first(), kFirstChatPicture) << "the top row is on screen";

    QList<qint64> rest;
    for (int i = 0; i < kUsers; ++i) rest.append(kFirstUserPicture + i);
    for (int i = 0; i < kChats; ++i)
        if (!shown.contains(kFirstChatPicture + i)) rest.append(kFirstChatPicture + i);
    EXPECT_EQ(askedPictures(), shown + rest);
}

// Scrolling on while pictures wait puts the rows now on screen first again.
TEST_F(FirstScreenPictures, AScrolledListAsksForItsNewRowsFirst) {
    host.dispatch({{"type", "auth_state"}, {"state", "Ready"}});
    for (int i = 0; i < kChats; ++i)
        host.dispatch({{"type", "chat"},
                       {"id", 9000 + i},
                       {"title", QString("Group %1").arg(i)},
                       {"chat_type", "supergroup"},
                       {"order", QString::number(100000 - i)},
                       {"photo_small_id", kFirstChatPicture + i}});
    widget_test::settleLayout();
    ListView *list = chatList->listView();
    while (!list->isAtEnd()) list->scroll(300);
    widget_test::settleLayout();
    const QList<qint64> shown = shownChatPictures();
    ASSERT_TRUE(shown.contains(kFirstChatPicture + kChats - 1));
    EXPECT_EQ(askedPictures().mid(0, shown.size()), shown);
}
