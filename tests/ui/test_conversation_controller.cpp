// The conversation part against the real chat list part (connected as the controller connects
// them), chat page and message history, with the fake context: opening and switching chats
// (the 250 ms open timer is fired by the test, never waited for), leaving, comment threads,
// the read rule, the read marks of outgoing rows and the header's subtitle.
#include "chats/chat_list_controller.h"
#include "chats/chat_list_model.h"
#include "conversation/chat_header.h"
#include "conversation/history/reply_previews.h"
#include "conversation/composer/composer_controller.h"
#include "conversation/composer/composer_metrics.h"
#include "conversation/conversation_controller.h"
#include "conversation/conversation_extras.h"
#include "conversation/pinned/pinned_panel.h"
#include "conversation_wiring_test_support.h"
#include "event_link/command_lines.h"
#include "conversation/history/message_history.h"
#include "messages/message_item_provider.h"
#include "ui_kit/look.h"
#include "ui_kit/part_context.h"
#include "support/fake_part_context.h"
#include "ui_kit/info_tables.h"
#include "widget_app_test_support.h"

#include <bb/cascades/application.h>
#include <bb/cascades/container.h>
#include <bb/cascades/datamodel.h>
#include <bb/cascades/gestures.h>
#include <bb/cascades/imageview.h>
#include <bb/cascades/label.h>
#include <bb/cascades/listview.h>

#include <QFile>
#include <QJsonDocument>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace bb::cascades;

namespace {

Application *app() { return widget_test::ensureCascadesAppWithDataDir("conversation_test"); }

QVariantMap ev(const char *json) { return QJsonDocument::fromJson(QByteArray(json)).toVariant().toMap(); }

QVariantMap message(qint64 id, bool outgoing) {
    return {{"id", QString::number(id)}, {"outgoing", outgoing ? "true" : "false"}};
}

class ConversationFixture : public ::testing::Test, public conversation_test::ChatListAndConversation {
public:
    void SetUp() override {
        app();
        makeParts(host);
        host.now = QDateTime::fromString("2026-03-10T15:30:00", Qt::ISODate);
        host.screens = {chatList->screen(), conversation->chatScreen().chatScreen};
        host.showOnlyScreen(chatList->screen());
        // Three chats, newest first: 30 (a channel), 20 (a group), 10 (a private chat).
        event(R"({"type":"chat","id":10,"title":"Ten","chat_type":"private","order":"1000",
                  "last_message_id":500,"last_read_outbox_message_id":7})");
        event(R"({"type":"chat","id":20,"title":"Twenty","chat_type":"supergroup","order":"2000"})");
        event(R"({"type":"chat","id":30,"title":"Thirty","chat_type":"channel","order":"3000"})");
        host.takeLines();
    }
    void TearDown() override {
        // The screens own the controls; here nothing places them in a scene.
        QPointer<Container> listScreen = chatListScreen(), page = chatPage();
        chatList.reset();
        conversation.reset();
        delete listScreen;
        delete page;
    }

    void event(const char *json) { host.dispatch(ev(json)); }
    Container *chatListScreen() { return chatList->screen(); }
    Container *chatPage() { return conversation->chatScreen().chatScreen; }
    ArrayDataModel *messages() { return conversation->messagesModel(); }
    ListView *messageList() { return conversation->messagesList(); }
    const OpenChat &open() { return conversation->openChat(); }
    MessageHistory &history() { return conversation->history(); }
    int chatRow(qint64 id) { return chatList->model()->findChatIndexById(id); }
    void tapChat(qint64 id) { conversation->onChatTriggered(QVariantList{chatRow(id)}); }
    // The open timer's 250 ms have passed.
    void fireOpenTimer() {
        ASSERT_TRUE(conversation->openChatTimer().isActive());
        EXPECT_EQ(conversation->openChatTimer().interval(), 250);
        conversation->onOpenChatTimeout();
    }
    // The first page of the open chat ends (without rows).
    void endFirstPage() {
        host.dispatch(
            QVariantMap{{"type", "history_end"}, {"chat_id", open().currentChatId}, {"clear", true}, {"count", 0}});
        ASSERT_FALSE(history().historyLoading());
    }
    void openAndLoad(qint64 id) {
        tapChat(id);
        fireOpenTimer();
        endFirstPage();
        host.takeLines();
    }
    QString title() { return conversation->chatScreen().chatTitleLabel->text(); }
    QString subtitle() {
        Label *label = conversation->chatScreen().chatSubtitleLabel;
        return label->isVisible() ? label->text() : QString("<hidden>");
    }
    // Channel 30 with the comments of its post 77 open in discussion chat 900, thread 5.
    void openThread() {
        openAndLoad(30);
        conversation->onCommentsTapped(77);
        event(R"({"type":"thread_info","channel_chat_id":30,"post_message_id":77,"thread_chat_id":900,
                  "message_thread_id":5})");
        ASSERT_TRUE(open().threadMode);
        host.takeLines();
    }

    FakePartContext host;
};

TEST_F(ConversationFixture, TheChatPageStartsHiddenWithItsShellsClosed) {
    ChatScreen &page = conversation->chatScreen();
    EXPECT_FALSE(page.chatScreen->isVisible());
    for (const char *name : {"chat_back", "chat_title", "chat_subtitle", "messages_list", "jump_bottom_btn",
                             "jump_bottom_icon", "composer_join_to_comment", "chat_messages_stack",
                             "video_note_overlay_root", "video_note_overlay_box", "video_note_overlay_mask"})
        EXPECT_NE(page.chatScreen->findChild<QObject *>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(page.chatTitleLabel->text(), "Chat");
    for (Control *hidden : std::initializer_list<Control *>{
             page.selectionBar, page.pinnedPanel, page.pinnedList, page.callButton, page.jumpToBottomButton,
             page.videoNoteOverlayRoot, page.videoNoteOverlayBox, page.joinToCommentBar, page.chatSubtitleLabel})
        EXPECT_FALSE(hidden->isVisible()) << hidden->objectName().toStdString();
    EXPECT_TRUE(page.chatHeaderBar->isVisible());
    // The list's starting properties, which the rows read on every bind.
    EXPECT_EQ(messageList()->property("td_connection_state").toString(), "unknown");
    EXPECT_EQ(messageList()->property("chat_last_read_outbox_message_id").toLongLong(), 0);
    EXPECT_FALSE(messageList()->property("ui_selection_mode").toBool());
    EXPECT_EQ(messageList()->property("voice_media_state").toInt(), 4);
    EXPECT_EQ(messageList()->listItemProvider(), static_cast<ListItemProvider *>(conversation->messageItemProvider()));
}

TEST_F(ConversationFixture, TappingAChatShowsItsPageAndAsksForInfoThenHistory) {
    tapChat(20);
    EXPECT_TRUE(chatPage()->isVisible());
    EXPECT_FALSE(chatListScreen()->isVisible());
    EXPECT_EQ(messageList()->scrollRole(), ScrollRole::Main);
    EXPECT_EQ(chatList->listView()->scrollRole(), ScrollRole::None);
    EXPECT_EQ(open().currentChatId, 20);
    EXPECT_EQ(open().currentChatType, "supergroup");
    EXPECT_EQ(title(), "Twenty");
    EXPECT_EQ(messageList()->property("chat_type").toString(), "supergroup");
    EXPECT_FALSE(messageList()->property("chat_thread_mode").toBool());
    EXPECT_EQ(host.takeLines(), QStringList{"chat_info 20"});
    fireOpenTimer();
    EXPECT_EQ(host.takeLines(), QStringList{"open 20"});
    EXPECT_TRUE(history().historyLoading());
    EXPECT_TRUE(host.log.contains("ui: open chat 20\n"));
}

TEST_F(ConversationFixture, ThreeQuickTapsAskInfoForEachAndHistoryForTheLastOnly) {
    tapChat(10);
    tapChat(30);
    tapChat(20);
    EXPECT_EQ(host.takeLines(), (QStringList{"chat_info 10", "chat_info 30", "chat_info 20"}));
    fireOpenTimer();
    EXPECT_EQ(host.takeLines(), QStringList{"open 20"});
    EXPECT_FALSE(conversation->openChatTimer().isActive());
    // A late timeout after the open went out sends nothing more.
    conversation->onOpenChatTimeout();
    EXPECT_TRUE(host.takeLines().isEmpty());
}

TEST_F(ConversationFixture, APendingJumpTargetOpensTheChatAroundIt) {
    history().startJump(4242);
    tapChat(10);
    fireOpenTimer();
    EXPECT_EQ(host.takeLines(), (QStringList{"chat_info 10", "open 10 4242"}));
    EXPECT_TRUE(host.log.contains("ui: open chat 10 anchor=4242\n"));
    // Leaving drops the target: the next chat opens at its newest messages.
    conversation->onBackToChats(nullptr);
    host.takeLines();
    tapChat(20);
    fireOpenTimer();
    EXPECT_EQ(host.takeLines(), (QStringList{"chat_info 20", "open 20"}));
}

TEST_F(ConversationFixture, OpenByIdFillsTheTitleAndSkipsTheChatAlreadyShown) {
    conversation->openChatById(555, "  ");
    EXPECT_EQ(title(), "Chat");
    EXPECT_EQ(host.takeLines(), QStringList{"chat_info 555"});
    conversation->openChatById(555, "Hint");
    EXPECT_TRUE(host.takeLines().isEmpty());
    conversation->openChatById(0, "Zero");
    EXPECT_TRUE(host.takeLines().isEmpty());
    conversation->openChatById(556, "Hint");
    EXPECT_EQ(title(), "Hint");
    conversation->openChatById(10, "Hint");
    EXPECT_EQ(title(), "Ten");
    // The chat page hidden: the same chat opens again, with a full reset.
    messages()->append(message(1, false));
    host.showOnlyScreen(chatListScreen());
    conversation->openChatById(10, QString());
    EXPECT_TRUE(messages()->isEmpty());
}

// A chat opened by id before its row came (a call alert or the Hub starts corvid on it while the
// chat list still loads) reads "Chat" until the row comes, then the row's title; a row of another
// chat, or one without a title, leaves the header as it is, and comments keep their title.
TEST_F(ConversationFixture, AChatOpenedBeforeItsRowTakesTheTitleWhenTheRowComes) {
    conversation->openChatById(1005, QString());
    EXPECT_EQ(title(), "Chat");
    event(R"({"type":"chat","id":1006,"title":"Someone else","chat_type":"private","order":"10"})");
    EXPECT_EQ(title(), "Chat");
    event(R"({"type":"chat","id":1005,"title":"","chat_type":"private","order":"11"})");
    EXPECT_EQ(title(), "Chat");
    event(R"({"type":"chat","id":1005,"title":"Sofia Rossi","chat_type":"private","order":"11"})");
    EXPECT_EQ(title(), "Sofia Rossi");
    openThread();
    const QString comments = title();
    event(R"({"type":"chat","id":900,"title":"Discussion","chat_type":"supergroup","order":"12"})");
    EXPECT_EQ(title(), comments);
}

// Whatever opens the chat page, a chat without a title reads "Chat" in the header, never the
// title of the chat shown before.
TEST_F(ConversationFixture, AChatWithoutATitleReadsChatInTheHeader) {
    tapChat(20);
    EXPECT_EQ(title(), "Twenty");
    conversation->openChatFromRow({{"id", "700"}, {"title", ""}});
    EXPECT_EQ(title(), "Chat");
    conversation->openChatById(10, QString());
    EXPECT_EQ(title(), "Ten");
    conversation->openChatById(701, QString());  // in no list, and no hint
    EXPECT_EQ(title(), "Chat");
    // An empty new title leaves the header as it is.
    conversation->openChatById(10, QString());
    event(R"({"type":"chat_title","chat_id":10,"title":""})");
    EXPECT_EQ(title(), "Ten");
    // Back from the comments of a channel that has left the chat list.
    openThread();
    event(R"({"type":"chat_position","chat_id":30,"order":"0"})");
    ASSERT_LT(chatRow(30), 0);
    conversation->onBackToChats(nullptr);
    EXPECT_EQ(open().currentChatId, 30);
    EXPECT_FALSE(open().threadMode);
    EXPECT_EQ(title(), "Chat");
}

TEST_F(ConversationFixture, TheRowsReadMarkWinsOverTheChatListsAlsoWhenLower) {
    chatList->model()->setReadOutboxMark(10, 99);
    conversation->openChatFromRow({{"id", "10"}, {"title", "Ten"}, {"last_read_outbox_message_id", "3"}});
    EXPECT_EQ(messageList()->property("chat_last_read_outbox_message_id").toLongLong(), 3);
    // The chat list measures the next "chat_read_outbox" against the mark the chat was drawn with.
    EXPECT_EQ(chatList->model()->readOutboxMark(10), 3);
    // A row without the key takes the chat list's mark of the chat.
    event(R"({"type":"chat_read_outbox","chat_id":20,"last_read_outbox_message_id":44})");
    conversation->openChatFromRow({{"id", "20"}, {"title", "Twenty"}});
    EXPECT_EQ(messageList()->property("chat_last_read_outbox_message_id").toLongLong(), 44);
}

TEST_F(ConversationFixture, BackLeavesTheChatAndReturnsToTheListAtItsAnchor) {
    openAndLoad(20);
    messages()->append(message(1, false));
    conversation->onBackToChats(nullptr);
    EXPECT_EQ(host.takeLines(), QStringList{"close 20"});
    EXPECT_EQ(open().currentChatId, 0);
    EXPECT_TRUE(open().currentChatType.isEmpty());
    EXPECT_TRUE(chatListScreen()->isVisible());
    EXPECT_FALSE(chatPage()->isVisible());
    EXPECT_EQ(chatList->listView()->scrollRole(), ScrollRole::Main);
    EXPECT_EQ(chatList->returnAnchorChatId(), 0);
    EXPECT_TRUE(messages()->isEmpty());
    // Back with no chat open sends nothing and still shows the list.
    conversation->onBackToChats(nullptr);
    EXPECT_TRUE(host.takeLines().isEmpty());
    EXPECT_TRUE(chatListScreen()->isVisible());
}

TEST_F(ConversationFixture, ASecondAfterLeavingAChatTheItemsOfItsRowsAreDeleted) {
    auto fillAndShow = [&](qint64 firstId) {
        for (qint64 id = firstId; id < firstId + 30; ++id) messages()->append(message(id, id % 2 == 0));
        messageList()->applyFrame(QRectF(0, 0, 720, 1280));
        widget_test::settleLayout();
        QList<QPointer<VisualNode>> items;
        for (int row : messageList()->shownRows()) items.append(messageList()->itemForRow(row));
        return items;
    };
    openAndLoad(20);
    const QList<QPointer<VisualNode>> items = fillAndShow(1);
    ASSERT_FALSE(items.isEmpty());

    conversation->onBackToChats(nullptr);
    ASSERT_TRUE(conversation->leftChatReleaseTimer().isActive());
    EXPECT_EQ(conversation->leftChatReleaseTimer().interval(), 1000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const auto &item : items) EXPECT_FALSE(item.isNull()) << "kept for a quick return";
    conversation->releaseLeftChatMemory();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const auto &item : items) EXPECT_TRUE(item.isNull());

    // A chat opened before the second is up keeps the items it shows.
    openAndLoad(10);
    const QList<QPointer<VisualNode>> shown = fillAndShow(40);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_NE(MessageItemControls::findIn(shown.first()).root, nullptr);
    conversation->onBackToChats(nullptr);
    openAndLoad(20);
    const QList<QPointer<VisualNode>> reused = fillAndShow(1);
    conversation->releaseLeftChatMemory();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const auto &item : reused) EXPECT_FALSE(item.isNull());
    EXPECT_FALSE(conversation->leftChatReleaseTimer().isActive());
}

TEST_F(ConversationFixture, AnOpenChatThatWasLeftOrDeletedIsClosedAndTheListShown) {
    for (const char *json : {R"({"type":"chat_left","chat_id":20})", R"({"type":"chat_deleted","chat_id":10})"}) {
        const QVariantMap gone = ev(json);
        openAndLoad(gone.value("chat_id").toLongLong());
        host.dispatch(gone);
        EXPECT_EQ(open().currentChatId, 0) << json;
        EXPECT_TRUE(chatListScreen()->isVisible()) << json;
        EXPECT_EQ(host.takeLines(), QStringList{"close " + gone.value("chat_id").toString()}) << json;
    }
    // Another chat going away leaves the open one alone.
    openAndLoad(30);
    event(R"({"type":"chat_left","chat_id":12345})");
    EXPECT_EQ(open().currentChatId, 30);
    EXPECT_TRUE(host.takeLines().isEmpty());
}

TEST_F(ConversationFixture, CommentsOpenTheThreadAndBackReturnsToThePost) {
    openAndLoad(30);
    history().replyPreviews().handleMessagePreview(
        {{"type", "message_preview"}, {"chat_id", 30}, {"id", 5}, {"text", "a channel post"}});
    ASSERT_FALSE(history().replyPreviewCache().isEmpty());
    conversation->onCommentsTapped(77);
    EXPECT_EQ(host.takeLines(), QStringList{"thread_open 30 77 60"});
    EXPECT_EQ(host.toasts.last(), QString::fromUtf8("Opening comments\u2026"));
    EXPECT_EQ(open().pendingThreadOpenChannelId, 30);
    EXPECT_EQ(open().pendingThreadOpenPostId, 77);

    event(R"({"type":"thread_info","channel_chat_id":30,"post_message_id":77,"thread_chat_id":900,
              "message_thread_id":5})");
    EXPECT_TRUE(open().threadMode);
    EXPECT_EQ(open().currentChatId, 900);
    EXPECT_EQ(open().threadChatId, 900);
    EXPECT_EQ(open().messageThreadId, 5);
    EXPECT_EQ(open().currentChatType, "supergroup");
    EXPECT_EQ(open().pendingThreadOpenChannelId, 0);
    EXPECT_EQ(title(), "Comments");
    EXPECT_TRUE(messageList()->property("chat_thread_mode").toBool());
    EXPECT_EQ(messageList()->property("chat_thread_id").toLongLong(), 5);
    EXPECT_EQ(messageList()->property("linked_chat_id").toLongLong(), 0);
    // Previews were of the channel's messages; the same ids name other messages here.
    EXPECT_TRUE(history().replyPreviewCache().isEmpty());
    EXPECT_EQ(host.takeLines(), QStringList{"chat_info 900"});
    // A second comments tap inside the thread does nothing.
    conversation->onCommentsTapped(78);
    EXPECT_TRUE(host.takeLines().isEmpty());

    conversation->onBackToChats(nullptr);
    EXPECT_FALSE(open().threadMode);
    EXPECT_EQ(open().currentChatId, 30);
    EXPECT_TRUE(chatPage()->isVisible());
    fireOpenTimer();
    EXPECT_EQ(host.takeLines(), (QStringList{"close 900", "chat_info 30", "open 30 77"}));
    EXPECT_TRUE(host.log.contains("ui: back from comments\n"));
}

// A comment thread is shown as its discussion chat: the pinned panel shows that chat's pinned
// message or none, never the channel's, and its tap jumps to the message it shows.
TEST_F(ConversationFixture, AThreadsPinnedPanelFollowsItsDiscussionChat) {
    PinnedPanel &pinned = conversation->extras().pinned();
    Container *panel = conversation->chatScreen().pinnedPanel;
    Label *label = conversation->chatScreen().pinnedHeaderLabel;
    openAndLoad(30);
    event(R"({"type":"pinned_message","chat_id":30,"id":"40","content_type":"text","text":"channel rules"})");
    ASSERT_TRUE(panel->isVisible());
    ASSERT_EQ(label->text(), "channel rules");

    conversation->onCommentsTapped(77);
    event(R"({"type":"thread_info","channel_chat_id":30,"post_message_id":77,"thread_chat_id":900,
              "message_thread_id":5})");
    ASSERT_TRUE(open().threadMode);
    EXPECT_FALSE(panel->isVisible()) << "the channel's pinned message left with the channel";
    EXPECT_EQ(label->text(), "");
    EXPECT_EQ(pinned.pinnedMessageId, 0);
    // A late answer about the channel is not the thread's.
    event(R"({"type":"pinned_message","chat_id":30,"id":"40","content_type":"text","text":"channel rules"})");
    EXPECT_FALSE(panel->isVisible());

    event(R"({"type":"pinned_message","chat_id":900,"id":"12","content_type":"text","text":"be kind here"})");
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(label->text(), "be kind here");
    QList<qint64> jumps;
    QObject::connect(&pinned, &PinnedPanel::jumpRequested, [&jumps](qint64 id) { jumps << id; });
    pinned.onPinnedHeaderTapped();
    QCoreApplication::processEvents();
    EXPECT_EQ(jumps, QList<qint64>{12});

    event(R"({"type":"pinned_none","chat_id":900})");
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(ConversationFixture, BackFromAThreadWhoseChannelWentAwayStillOpensIt) {
    openThread();
    chatList->model()->removeChatById(30);
    conversation->onBackToChats(nullptr);
    EXPECT_EQ(open().currentChatId, 30);
    EXPECT_EQ(title(), "Chat");
    fireOpenTimer();
    EXPECT_EQ(host.takeLines(), (QStringList{"close 900", "chat_info 30", "open 30 77"}));
}

TEST_F(ConversationFixture, OnlyTheAnswerToTheRequestInFlightOpensAThread) {
    struct Case {
        const char *name;
        std::function<void(ConversationFixture &)> before;
        const char *threadInfo;
    };
    const char *kMatching = R"({"type":"thread_info","channel_chat_id":30,"post_message_id":77,
                                "thread_chat_id":900,"message_thread_id":5})";
    const Case cases[] = {
        {"no request in flight", [](ConversationFixture &) {}, kMatching},
        {"another post", [](ConversationFixture &f) { f.conversation->onCommentsTapped(78); }, kMatching},
        {"another channel", [](ConversationFixture &f) { f.conversation->onCommentsTapped(77); },
         R"({"type":"thread_info","channel_chat_id":31,"post_message_id":77,"thread_chat_id":900,
             "message_thread_id":5})"},
        {"the user opened another chat meanwhile",
         [](ConversationFixture &f) {
             f.conversation->onCommentsTapped(77);
             f.tapChat(20);
         },
         kMatching},
        {"the user left the channel meanwhile",
         [](ConversationFixture &f) {
             f.conversation->onCommentsTapped(77);
             f.conversation->onBackToChats(nullptr);
         },
         kMatching},
    };
    for (const Case &c : cases) {
        openAndLoad(30);
        c.before(*this);
        const qint64 chatBefore = open().currentChatId;
        const bool timerBefore = conversation->openChatTimer().isActive();
        host.takeLines();
        event(c.threadInfo);
        EXPECT_FALSE(open().threadMode) << c.name;
        EXPECT_EQ(open().currentChatId, chatBefore) << c.name;
        // A pending "open" of the chat the user went to is kept.
        EXPECT_EQ(conversation->openChatTimer().isActive(), timerBefore) << c.name;
        EXPECT_TRUE(host.takeLines().isEmpty()) << c.name;
        conversation->onBackToChats(nullptr);
        host.takeLines();
    }
}

TEST_F(ConversationFixture, AThreadOpenErrorToastsAndClearsOnlyTheMatchingRequest) {
    openAndLoad(30);
    conversation->onCommentsTapped(77);
    event(R"({"type":"thread_open_error","channel_chat_id":30,"post_message_id":76,"code":400,"message":" "})");
    EXPECT_EQ(host.toasts.last(), "Can't open comments (400)");
    EXPECT_EQ(open().pendingThreadOpenPostId, 77);
    const QString longText(200, QChar('x'));
    host.dispatch({{"type", "thread_open_error"},
                   {"channel_chat_id", 30},
                   {"post_message_id", 77},
                   {"code", 500},
                   {"message", longText}});
    EXPECT_EQ(host.toasts.last(), longText.left(160));
    EXPECT_EQ(open().pendingThreadOpenPostId, 0);
    EXPECT_EQ(open().currentChatId, 30);
}

TEST_F(ConversationFixture, AThreadStaysInTheThreadWhenItReloads) {
    openThread();
    event(R"({"type":"chat","id":900,"title":"Discussion","chat_type":"supergroup","order":"10",
              "last_message_id":950})");
    host.takeLines();

    // Jump to bottom while the loaded window ends before the discussion chat's newest
    // message: the thread is asked for again, not the whole discussion chat.
    messages()->append(message(940, false));
    endFirstPage();
    history().jumpAfterOpen(123);
    conversation->onJumpToBottom(nullptr);
    EXPECT_EQ(host.takeLines(), QStringList{"thread_open 30 77 60"});
    EXPECT_EQ(history().pendingJumpMessageId(), 0);
    EXPECT_EQ(open().pendingThreadOpenChannelId, 30);
    EXPECT_EQ(open().pendingThreadOpenPostId, 77);
    // Its answer is taken: the thread opens again on the same post.
    event(R"({"type":"thread_info","channel_chat_id":30,"post_message_id":77,"thread_chat_id":900,
              "message_thread_id":5})");
    EXPECT_TRUE(open().threadMode);
    EXPECT_EQ(open().currentChatId, 900);
    EXPECT_EQ(open().pendingThreadOpenPostId, 0);
    host.takeLines();

    // A cleared history reloads the thread as well.
    event(R"({"type":"history_cleared","chat_id":900})");
    EXPECT_EQ(host.takeLines(), QStringList{"thread_open 30 77 60"});
    for (const QString &line : host.lines) EXPECT_FALSE(line.startsWith("open ") || line.startsWith("history "));
}

TEST_F(ConversationFixture, JumpToBottomReopensALaggingWindowOrScrolls) {
    openAndLoad(10);  // last message 500
    messages()->append(message(100, false));
    conversation->onJumpToBottom(nullptr);
    EXPECT_EQ(host.takeLines(), QStringList{"open 10"});
    // While a page loads it only scrolls.
    conversation->onJumpToBottom(nullptr);
    EXPECT_TRUE(host.takeLines().isEmpty());
    endFirstPage();
    host.takeLines();  // the read mark of the page shown at its end
    messages()->append(message(500, false));
    conversation->onJumpToBottom(nullptr);
    EXPECT_TRUE(host.takeLines().isEmpty());
}

TEST_F(ConversationFixture, AClearedHistoryOfTheOpenChatIsLoadedAgain) {
    openAndLoad(20);
    event(R"({"type":"history_cleared","chat_id":20})");
    EXPECT_EQ(host.takeLines(), QStringList{"history 20 30"});
    event(R"({"type":"history_cleared","chat_id":10})");
    EXPECT_TRUE(host.takeLines().isEmpty());
}

TEST_F(ConversationFixture, ABackgroundedOpenIsSentOnReturningToTheForeground) {
    tapChat(20);
    host.takeLines();
    // Its first page is shown (empty), and an older page is about to be asked for.
    endFirstPage();
    history().onMessagesAtBeginningChanged(true);
    ASSERT_TRUE(history().historyMoreTimer().isActive());
    host.fireForeground(false);
    EXPECT_FALSE(conversation->openChatTimer().isActive());
    EXPECT_FALSE(history().historyMoreTimer().isActive());
    EXPECT_TRUE(host.takeLines().isEmpty());
    host.fireForeground(true);
    EXPECT_EQ(host.takeLines(), QStringList{"open 20"});
    // Nothing pending: coming back sends nothing.
    host.fireForeground(false);
    host.fireForeground(true);
    EXPECT_TRUE(host.takeLines().isEmpty());
}

TEST_F(ConversationFixture, ReadGoesToTheNewestIncomingMessageOnce) {
    openAndLoad(10);
    conversation->onMessagesAtEndChanged(false);
    for (const auto &[id, outgoing] : std::vector<std::pair<qint64, bool>>{{1, false}, {2, false}, {3, true}})
        messages()->append(message(id, outgoing));
    // Not at the end: nothing.
    conversation->maybeSendReadForCurrentChatAtEnd();
    EXPECT_TRUE(host.takeLines().isEmpty());
    conversation->onMessagesAtEndChanged(true);
    EXPECT_EQ(host.takeLines(), QStringList{"read 10 2"});
    EXPECT_FALSE(conversation->chatScreen().jumpToBottomButton->isVisible());
    // Away and back without new messages: nothing the second time.
    conversation->onMessagesAtEndChanged(false);
    EXPECT_TRUE(conversation->chatScreen().jumpToBottomButton->isVisible());
    conversation->onMessagesAtEndChanged(true);
    EXPECT_TRUE(host.takeLines().isEmpty());
    // A new incoming message is marked; an own one is not.
    messages()->append(message(4, true));
    conversation->maybeSendReadForCurrentChatAtEnd();
    EXPECT_TRUE(host.takeLines().isEmpty());
    messages()->append(message(5, false));
    conversation->maybeSendReadForCurrentChatAtEnd();
    EXPECT_EQ(host.takeLines(), QStringList{"read 10 5"});
    // A newly opened chat starts over.
    openAndLoad(10);
    messages()->append(message(5, false));
    conversation->onMessagesAtEndChanged(true);
    conversation->maybeSendReadForCurrentChatAtEnd();
    EXPECT_EQ(host.takeLines(), QStringList{"read 10 5"});
}

// A message of the other side that lands on screen at the list's end is read at once, while
// the program is in front; one that comes in the background is read on returning to it.
TEST_F(ConversationFixture, AnIncomingMessageLandingAtTheEndIsReadWhileInFront) {
    openAndLoad(10);
    ASSERT_TRUE(history().messagesAtEnd());
    const auto arrives = [this](qint64 chatId, qint64 id, bool outgoing) {
        host.dispatch(QVariantMap{{"type", "message_new"},
                                  {"chat_id", chatId},
                                  {"id", id},
                                  {"outgoing", outgoing},
                                  {"content_type", "messageText"},
                                  {"text", "hi"}});
    };
    arrives(10, 600, false);
    EXPECT_EQ(host.takeLines(), QStringList{"read 10 600"});
    arrives(10, 601, true);
    arrives(20, 602, false);
    EXPECT_TRUE(host.takeLines().isEmpty());

    host.fireForeground(false);
    arrives(10, 603, false);
    EXPECT_TRUE(host.takeLines().isEmpty());
    host.fireForeground(true);
    EXPECT_EQ(host.takeLines(), QStringList{"read 10 603"});

    // Away from the end the new row is not on screen: not read.
    conversation->onMessagesAtEndChanged(false);
    arrives(10, 604, false);
    EXPECT_TRUE(host.takeLines().isEmpty());
}

TEST_F(ConversationFixture, OutgoingRowsAreRedrawnOnlyWhereTheirReadStateChanged) {
    openAndLoad(10);
    for (qint64 id = 8; id <= 16; ++id) {
        messages()->append(message(id, true));
        messages()->append(message(100 + id, false));
    }
    messageList()->setProperty("chat_last_read_outbox_message_id", qint64(10));
    QList<qint64> redrawn;
    QObject::connect(messages(), &DataModel::itemUpdated, [&](QVariantList path) {
        redrawn << messages()->value(path.first().toInt()).toMap().value("id").toLongLong();
    });
    event(R"({"type":"chat_read_outbox","chat_id":10,"last_read_outbox_message_id":15})");
    EXPECT_EQ(redrawn, (QList<qint64>{11, 12, 13, 14, 15}));
    EXPECT_EQ(messageList()->property("chat_last_read_outbox_message_id").toLongLong(), 15);
    redrawn.clear();
    event(R"({"type":"chat_read_outbox","chat_id":10,"last_read_outbox_message_id":5})");
    EXPECT_EQ(redrawn, (QList<qint64>{8, 9, 10, 11, 12, 13, 14, 15, 16}));
    redrawn.clear();
    event(R"({"type":"chat_read_outbox","chat_id":10,"last_read_outbox_message_id":5})");
    event(R"({"type":"chat_read_outbox","chat_id":20,"last_read_outbox_message_id":50})");
    event(R"({"type":"chat_read_outbox","chat_id":10,"last_read_outbox_message_id":-1})");
    EXPECT_TRUE(redrawn.isEmpty());
    EXPECT_EQ(messageList()->property("chat_last_read_outbox_message_id").toLongLong(), 5);
    // A chat row update carrying the mark moves it the same way.
    event(R"({"type":"chat","id":10,"title":"Ten","last_read_outbox_message_id":9})");
    EXPECT_EQ(redrawn, (QList<qint64>{8, 9}));
    EXPECT_EQ(messageList()->property("chat_last_read_outbox_message_id").toLongLong(), 9);
}

TEST_F(ConversationFixture, TheSubtitleFollowsStatusesAndCounts) {
    openAndLoad(10);
    EXPECT_EQ(subtitle(), "<hidden>");
    event(R"({"type":"chat_info","chat_id":10,"user_id":7})");
    event(R"({"type":"user","id":7,"name":"Seven","status_type":"offline","was_online":1773133500})");
    EXPECT_EQ(subtitle(), "last seen at 09:05");
    // A status word outside the table keeps the previous text.
    event(R"({"type":"user","id":7,"status_type":"bot"})");
    EXPECT_EQ(subtitle(), "last seen at 09:05");
    event(R"({"type":"user","id":8,"status_type":"online"})");
    EXPECT_EQ(subtitle(), "last seen at 09:05");
    EXPECT_EQ(host.infoTables().userStatusText(8), "online");

    openAndLoad(20);
    EXPECT_EQ(subtitle(), "<hidden>");
    event(R"({"type":"chat_info","chat_id":20,"member_count":12})");
    EXPECT_EQ(subtitle(), "12 members");
    event(R"({"type":"chat_online_count","chat_id":20,"count":3})");
    EXPECT_EQ(subtitle(), "12 members, 3 online");
    event(R"({"type":"chat_online_count","chat_id":10,"count":9})");
    EXPECT_EQ(subtitle(), "12 members, 3 online");
}

TEST_F(ConversationFixture, JoiningACommentThreadAsksForTheDiscussionChat) {
    openAndLoad(30);
    Container *joinBar = conversation->chatScreen().joinToCommentBar;
    EXPECT_FALSE(joinBar->isVisible());
    conversation->onJoinToComment(nullptr);
    EXPECT_TRUE(host.takeLines().isEmpty());
    // The discussion chat is missing from the chat list: the user is not in it, the bar shows at
    // once, and stays when its information says the user may not write.
    openThread();
    EXPECT_TRUE(joinBar->isVisible());
    EXPECT_FALSE(conversation->composer().composerShown());
    event(R"({"type":"chat_info","chat_id":900,"can_send":false})");
    EXPECT_TRUE(joinBar->isVisible());
    conversation->onJoinToComment(nullptr);
    EXPECT_EQ(host.takeLines(), QStringList{"join 900"});
    EXPECT_EQ(host.toasts.last(), QString::fromUtf8("Joining\u2026"));
    event(R"({"type":"chat_joined","chat_id":900})");
    EXPECT_EQ(host.takeLines(), (QStringList{"chats 60", "chat_info 900"}));
    event(R"({"type":"chat_info","chat_id":900,"can_send":true})");
    EXPECT_FALSE(joinBar->isVisible());
    // Leaving the thread hides it for good.
    event(R"({"type":"chat_info","chat_id":900,"can_send":false})");
    EXPECT_TRUE(joinBar->isVisible());
    conversation->onBackToChats(nullptr);
    EXPECT_FALSE(joinBar->isVisible());
}

// An edit reaches a chat's preview in the list when it is the chat's last message, whether
// the chat is open or not and whether its list holds the message or not; edits of other
// messages and edits to an empty text leave it.
TEST_F(ConversationFixture, AnEditedLastMessageChangesTheChatListPreview) {
    auto preview = [this](qint64 chatId) {
        return chatList->rows()->value(chatRow(chatId)).toMap().value("last_text").toString();
    };
    event(R"({"type":"message_new","chat_id":20,"id":600,"date":1,"content_type":"messageText","text":"other"})");
    openAndLoad(10);
    event(R"({"type":"message_new","chat_id":10,"id":501,"date":2,"content_type":"messageText","text":"first"})");
    event(R"({"type":"message_new","chat_id":10,"id":502,"date":3,"content_type":"messageText","text":"last"})");
    ASSERT_EQ(messages()->size(), 2);
    ASSERT_EQ(preview(10), "last");
    const int place = chatRow(10);

    event(R"({"type":"message_update","chat_id":10,"id":501,"text":"first, edited"})");
    EXPECT_EQ(preview(10), "last") << "not the last message";
    event(R"({"type":"message_update","chat_id":10,"id":502,"text":"last,\nedited"})");
    EXPECT_EQ(preview(10), "last, edited");
    EXPECT_EQ(messages()->value(1).toMap().value("text").toString(), "last,\nedited");
    EXPECT_EQ(chatRow(10), place) << "the row stays where it is";
    event(R"({"type":"message_update","chat_id":10,"id":502,"text":""})");
    EXPECT_EQ(preview(10), "last, edited") << "an empty text is not applied";

    // A chat that is not open: its row follows the edit of its last message, in place.
    const int otherPlace = chatRow(20);
    event(R"({"type":"message_update","chat_id":20,"id":599,"text":"not its last"})");
    EXPECT_EQ(preview(20), "other");
    event(R"({"type":"message_update","chat_id":20,"id":600,"text":"closed,\nedited"})");
    EXPECT_EQ(preview(20), "closed, edited");
    EXPECT_EQ(chatRow(20), otherPlace);
    event(R"({"type":"message_update","chat_id":20,"id":600,"text":""})");
    EXPECT_EQ(preview(20), "closed, edited");
    EXPECT_EQ(messages()->value(1).toMap().value("text").toString(), "last,\nedited") << "the open chat's list";
    // The row's own last message id decides, not what the message list holds.
    event(R"({"type":"message_new","chat_id":10,"id":503,"date":4,"content_type":"messageText","text":"x"})");
    event(R"({"type":"messages_deleted","chat_id":10,"message_ids":[503]})");
    event(R"({"type":"message_update","chat_id":10,"id":503,"text":"not loaded"})");
    EXPECT_EQ(preview(10), "not loaded");
    // A chat without a row gets none.
    const int rowsBefore = chatList->rows()->size();
    event(R"({"type":"message_update","chat_id":777,"id":1,"text":"no row"})");
    EXPECT_EQ(chatList->rows()->size(), rowsBefore);
}

// The bar stands where the composer row would, exactly as high as the row's square buttons.
TEST_F(ConversationFixture, TheJoinBarIsAsHighAsTheComposerButtons) {
    Container *joinBar = conversation->chatScreen().joinToCommentBar;
    const float B = composer_metrics(look->uiScale()).B;
    EXPECT_GE(B, 60.0f);
    EXPECT_LE(B, 84.0f);
    EXPECT_FLOAT_EQ(joinBar->preferredHeight(), B);
    EXPECT_FLOAT_EQ(joinBar->minHeight(), B);
    EXPECT_FLOAT_EQ(joinBar->maxHeight(), B);
    EXPECT_EQ(joinBar->objectName(), "composer_join_to_comment");
}

TEST_F(ConversationFixture, LosingTheLoginDropsTheOpenChat) {
    tapChat(20);
    host.fireLoginReset(false);
    EXPECT_EQ(open().currentChatId, 0);
    EXPECT_FALSE(conversation->openChatTimer().isActive());
    host.takeLines();
    conversation->onOpenChatTimeout();
    EXPECT_TRUE(host.takeLines().isEmpty());
}

TEST_F(ConversationFixture, TheHeaderAvatarIsFetchedAndShownWhenItArrives) {
    event(R"({"type":"chat","id":40,"title":"Forty","chat_type":"private","order":"4000","photo_small_id":77})");
    tapChat(40);
    EXPECT_TRUE(host.files().avatarQueue().isQueued(77));
    EXPECT_TRUE(conversation->chatScreen().chatAvatarLetter->isVisible());
    const QString picture = host.dataDir() + "/photo77.jpg";
    QFile file(picture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not decodable: the row keeps the source path");
    file.close();
    host.dispatch({{"type", "file"}, {"id", 77}, {"path", picture}});
    EXPECT_FALSE(conversation->chatScreen().chatAvatarLetter->isVisible());
    EXPECT_TRUE(conversation->chatScreen().chatAvatarImage->isVisible());
    EXPECT_EQ(conversation->chatScreen().chatAvatarImage->imageSource().toLocalFile(), picture);
}

TEST_F(ConversationFixture, AThemeChangeDrawsTheRowsAgain) {
    openAndLoad(20);
    messages()->append(message(1, false));
    messages()->append(message(2, true));
    int redrawn = 0;
    QObject::connect(messages(), &DataModel::itemUpdated, [&](QVariantList) { ++redrawn; });
    for (bool dark : {false, false, true}) {
        look->setDarkTheme(dark);
        look->apply(nullptr);
        EXPECT_EQ(messageList()->property("ui_dark_theme").toBool(), dark);
    }
    // Dark to light and back: twice both rows; the repeated light theme changes nothing.
    EXPECT_EQ(redrawn, 4);
}

TEST_F(ConversationFixture, TheHeaderAvatarShowsALetterWithoutAPicture) {
    conversation->openChatFromRow({{"id", "10"}, {"title", QString::fromUtf8("\xF0\x9F\x98\x80 smile")}});
    Label *letter = conversation->chatScreen().chatAvatarLetter;
    EXPECT_EQ(letter->text(), QString::fromUtf8("\xF0\x9F\x98\x80"));
    EXPECT_TRUE(letter->isVisible());
    conversation->openChatFromRow({{"id", "11"}, {"title", "x"}, {"avatar_path", host.dataDir() + "/a.png"}});
    EXPECT_FALSE(letter->isVisible());
    EXPECT_TRUE(conversation->chatScreen().chatAvatarImage->isVisible());
}

// A file picked for attaching goes to the chat it was picked for, with the reply of the pick's
// moment; the composer's text is its caption only while that chat is still open, and the
// composer is emptied only when the line went out.
TEST_F(ConversationFixture, APickedFileGoesToItsChatWithTheCaptionOfThatChat) {
    const QString path = host.dataDir() + "/report 1.pdf";
    const auto b64 = [](const QString &text) { return corvid::commandBase64(text); };
    const struct {
        const char *name;
        qint64 chatId, replyId;
        SendResult result;
        QString line;
        bool composerEmptied;
    } cases[] = {
        {"the open chat, with a reply", 10, 7, SendResult::Sent,
         "sendfile64 10 7 " + b64(path) + " " + b64("look at this"), true},
        {"the open chat, held until the backend runs", 10, 0, SendResult::Held,
         "sendfile64 10 " + b64(path) + " " + b64("look at this"), true},
        {"another chat: no caption", 20, 0, SendResult::Sent, "sendfile64 20 " + b64(path), false},
        {"not sent: the text stays", 10, 0, SendResult::NotRunning,
         "sendfile64 10 " + b64(path) + " " + b64("look at this"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        openAndLoad(10);
        conversation->composer().setComposerText("  look at this ");
        conversation->composer().setReplyToMessageId(9);
        host.sendResult = c.result;
        host.logLines.clear();
        conversation->sendPickedFile(c.chatId, c.replyId, path);
        host.sendResult = SendResult::Sent;
        EXPECT_EQ(host.takeLines(), QStringList{c.line});
        EXPECT_EQ(host.logLines, QStringList{QString("ui: send file chat=%1 name=report 1.pdf\n").arg(c.chatId)});
        EXPECT_EQ(conversation->composer().composerTextValue().isEmpty(), c.composerEmptied);
        EXPECT_EQ(conversation->composer().replyToMessageId(), c.composerEmptied ? 0 : 9);
    }
}

// A picked file the backend finds gone (or may not send) when it reads the line is told, and the
// caption and the reply target come back to the chat it was sent to; a refusal of the same file
// in another chat is not this send's.
TEST_F(ConversationFixture, APickedFileTheBackendRefusesIsToldAndItsCaptionComesBack) {
    const QString path = host.dataDir() + "/report 1.pdf";
    const auto refused = [&](qint64 chatId, const char *error) {
        host.dispatch(QVariantMap{
            {"type", "send_refused"}, {"action", "sendfile64"}, {"chat_id", chatId}, {"path", path}, {"error", error}});
    };
    for (const char *error : {"no_such_file", "forbidden_path"}) {
        SCOPED_TRACE(error);
        openAndLoad(10);
        ComposerController &composer = conversation->composer();
        composer.setComposerText("  look at this ");
        conversation->sendPickedFile(10, 7, path);
        EXPECT_EQ(composer.composerTextValue(), QString());
        EXPECT_EQ(composer.replyToMessageId(), 0);
        host.toasts.clear();
        refused(20, error);
        EXPECT_TRUE(host.toasts.isEmpty());
        composer.setComposerText("typed since");
        refused(10, error);
        EXPECT_EQ(host.toasts, QStringList{QStringLiteral("Message not sent: ") +
                                           (QString(error) == "no_such_file" ? "file not found" : "file not allowed")});
        EXPECT_EQ(composer.composerTextValue(), QStringLiteral("look at this\ntyped since"));
        EXPECT_EQ(composer.replyToMessageId(), 7);
        EXPECT_TRUE(composer.area().replyBar->isVisible());
        refused(10, error);
        EXPECT_EQ(host.toasts.size(), 1) << "told once";
        composer.setComposerText(QString());
    }
    // Sent to a chat that is not open: its caption is empty, the refusal is still told.
    conversation->sendPickedFile(20, 0, path);
    host.toasts.clear();
    refused(20, "no_such_file");
    EXPECT_EQ(host.toasts, QStringList{"Message not sent: file not found"});
    EXPECT_EQ(conversation->composer().composerTextValue(), QString());
}

// The attach button asks the files part for a file with the chat and reply of the moment; not
// while an edit is under way.
TEST_F(ConversationFixture, TheAttachButtonNamesTheChatAndReplyButNotWhileEditing) {
    openAndLoad(10);
    QList<QPair<qint64, qint64>> asked;
    QObject::connect(conversation.get(), &ConversationController::attachRequested,
                     [&](qint64 chatId, qint64 replyId) { asked << qMakePair(chatId, replyId); });
    bb::cascades::TapHandler *attach = conversation->composer().area().attachTap;
    ASSERT_NE(attach, nullptr);
    conversation->composer().setReplyToMessageId(9);
    emit attach->tapped(nullptr);
    EXPECT_EQ(asked, (QList<QPair<qint64, qint64>>{{10, 9}}));

    messages()->append(QVariantMap{
        {"id", "5"}, {"outgoing", "true"}, {"content_type", "messageText"}, {"sending_state", ""}, {"text", "mine"}});
    conversation->composer().startEditMessage(5);
    ASSERT_EQ(conversation->composer().editMessageId(), 5);
    host.takeToasts();
    emit attach->tapped(nullptr);
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(host.takeToasts(), QStringList{"Finish editing first"});
}

// "Save as" hands the files part the loaded row; a message not loaded is told.
TEST_F(ConversationFixture, SaveAsHandsOverTheLoadedRow) {
    openAndLoad(10);
    QList<QVariantMap> handed;
    QObject::connect(conversation.get(), &ConversationController::saveAsRequested,
                     [&](const QVariantMap &row) { handed << row; });
    const QVariantMap row{{"id", "7"}, {"media_file_id", "40"}, {"media_name", "report.pdf"}};
    messages()->append(row);
    conversation->saveMessageAs(7);
    EXPECT_EQ(handed, QList<QVariantMap>{row});
    conversation->saveMessageAs(8);
    EXPECT_EQ(handed.size(), 1);
    EXPECT_EQ(host.takeToasts(), QStringList{"Message not found"});
}

}  // namespace
