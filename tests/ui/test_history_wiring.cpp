// The history's handlers registered with the controller's dispatcher, and the open chat's
// after the chat list's: a new message reaches both the chat row and the
// message list, an arriving avatar both lists.
#include "support/fake_part_context.h"
#include "history_test_support.h"

#include <QFile>
#include <QHash>

#include "chats/chat_list_controller.h"
#include "chats/chat_list_model.h"
#include "ui_kit/look.h"

using namespace history_test;

namespace {

class HistoryWiring : public HistoryFixture {
protected:
    HistoryWiring() : look(dir.path(), dir.path()), chatList(context, look) {
        history->registerEventHandlers();
        // The open chat's handlers register after the chat list's; a new message of the open
        // chat reaches the history after the chat row took it.
        context.registerEventHandler(corvid::Event::MessageNew, [this](const QVariantMap &e) {
            if (e.value("chat_id").toLongLong() == context.openChat().currentChatId)
                history->rowUpdates().handleMessageNew(e);
        });
        context.dispatch(ev(R"({"type":"chat","id":100,"title":"Group","chat_type":"supergroup","photo_small_id":77,
                                 "order":"5","last_message_id":1})"));
    }

    QTemporaryDir dir;
    Look look;
    ChatListController chatList;
};

TEST_F(HistoryWiring, ANewMessageReachesTheChatRowAndTheMessageList) {
    context.dispatch(QVariantMap{{"type", "history_begin"}, {"chat_id", kChat}, {"gen", 1}, {"clear", true}});
    context.dispatch(message(10, 1));
    context.dispatch(
        QVariantMap{{"type", "history_end"}, {"chat_id", kChat}, {"gen", 1}, {"clear", true}, {"count", 1}});
    context.dispatch(messageNew(11, {{"text", "fresh"}}));
    EXPECT_EQ(ids(), (std::vector<qint64>{10, 11}));
    EXPECT_EQ(chatList.model()->lastMessageId(kChat), 11);
    // Another chat's new message stays out of the message list.
    QVariantMap other = messageNew(12);
    other.insert("chat_id", 200);
    context.dispatch(other);
    EXPECT_EQ(model->size(), 2);
}

TEST_F(HistoryWiring, AnArrivingAvatarReachesTheChatListAndTheSenders) {
    const QString picture = dir.filePath("avatar.png");
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picture));
    context.dispatch(QVariantMap{{"type", "history_begin"}, {"chat_id", kChat}, {"gen", 1}, {"clear", true}});
    context.dispatch(message(10, 1, {{"sender_user_id", 5}, {"sender_photo_small_id", 77}}));
    context.dispatch(
        QVariantMap{{"type", "history_end"}, {"chat_id", kChat}, {"gen", 1}, {"clear", true}, {"count", 1}});
    context.dispatch(QVariantMap{{"type", "file"}, {"id", 77}, {"path", picture}});
    const QString rounded = context.files().avatarPath(77);
    EXPECT_FALSE(rounded.isEmpty());
    EXPECT_EQ(chatList.model()->rowForChat(kChat).value("avatar_path").toString(), rounded);
    EXPECT_EQ(rowText(row(10), rowkey::senderAvatarPath), rounded);
}

TEST_F(HistoryWiring, ALostLoginForgetsThePreviews) {
    history->replyPreviews().handleMessagePreview(
        {{"type", "message_preview"}, {"chat_id", kChat}, {"id", 5}, {"text", "x"}});
    history->requestReplyPreviewForMessageId(6);
    ASSERT_EQ(history->replyPreviewCache().value(5), "x");
    ASSERT_TRUE(history->replyPreviewRequestedIds().contains(6));
    context.fireLoginReset(false);
    EXPECT_TRUE(history->replyPreviewCache().isEmpty());
    EXPECT_TRUE(history->replyPreviewRequestedIds().isEmpty());
}

}  // namespace
