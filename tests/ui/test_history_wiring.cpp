// The history's handlers registered with the controller's dispatcher and the chat list: a new
// message reaches both the chat row and the message list, an arriving avatar both lists.
#include "history_test_support.h"

#include <QFile>
#include <QHash>

#include "chats/chat_list_controller.h"
#include "chats/chat_list_model.h"
#include "ui_kit/look.h"

using namespace history_test;

namespace {

class FakePartHost : public PartHost {
public:
    explicit FakePartHost(const QString &dir) : m_dir(dir) {}
    SendResult sendLine(const QString &line) override {
        lines << line;
        return SendResult::Sent;
    }
    void showToast(const QString &) override {}
    void appendLog(const QString &) override {}
    void registerEventHandler(const QString &type, EventHandler handler) override { handlers[type].append(handler); }
    void registerLoginResetHandler(std::function<void(bool)> handler) override { loginResets.append(handler); }
    void registerForegroundHandler(std::function<void(bool)>) override {}
    void registerLowMemoryHandler(std::function<void()>) override {}
    void showOnlyScreen(bb::cascades::Container *) override {}
    QString dataDir() const override { return m_dir; }
    QString appDir() const override { return m_dir; }

    void dispatch(const QVariantMap &event) {
        const auto run = handlers.value(event.value("type").toString());
        for (const auto &handler : run) handler(event);
    }

    QStringList lines;
    QHash<QString, QList<EventHandler>> handlers;
    QList<std::function<void(bool)>> loginResets;

private:
    QString m_dir;
};

class HistoryWiring : public HistoryFixture {
protected:
    HistoryWiring()
        : partHost(dir.path()),
          look(dir.path(), dir.path()),
          chatList(partHost, look, ChatListController::Shared{chat.currentChatId, chatInfoMap, avatarPathCache}) {
        history->registerEventHandlers(partHost, chatList);
        partHost.dispatch(ev(R"({"type":"chat","id":100,"title":"Group","chat_type":"supergroup","photo_small_id":77,
                                 "order":"5","last_message_id":1})"));
    }

    QTemporaryDir dir;
    FakePartHost partHost;
    Look look;
    IdMapTable chatInfoMap;
    ChatListController chatList;
};

TEST_F(HistoryWiring, ANewMessageReachesTheChatRowAndTheMessageList) {
    partHost.dispatch(QVariantMap{{"type", "history_begin"}, {"chat_id", kChat}, {"gen", 1}, {"clear", true}});
    partHost.dispatch(message(10, 1));
    partHost.dispatch(
        QVariantMap{{"type", "history_end"}, {"chat_id", kChat}, {"gen", 1}, {"clear", true}, {"count", 1}});
    partHost.dispatch(messageNew(11, {{"text", "fresh"}}));
    EXPECT_EQ(ids(), (std::vector<qint64>{10, 11}));
    EXPECT_EQ(chatList.model()->lastMessageId(kChat), 11);
    // Another chat's new message stays out of the message list.
    QVariantMap other = messageNew(12);
    other.insert("chat_id", 200);
    partHost.dispatch(other);
    EXPECT_EQ(model->size(), 2);
}

TEST_F(HistoryWiring, AnArrivingAvatarReachesTheChatListAndTheSenders) {
    const QString picture = dir.filePath("avatar.png");
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picture));
    partHost.dispatch(QVariantMap{{"type", "history_begin"}, {"chat_id", kChat}, {"gen", 1}, {"clear", true}});
    partHost.dispatch(message(10, 1, {{"sender_user_id", 5}, {"sender_photo_small_id", 77}}));
    partHost.dispatch(
        QVariantMap{{"type", "history_end"}, {"chat_id", kChat}, {"gen", 1}, {"clear", true}, {"count", 1}});
    partHost.dispatch(QVariantMap{{"type", "file"}, {"id", 77}, {"path", picture}});
    const QString rounded = avatarPathCache.value(77);
    EXPECT_FALSE(rounded.isEmpty());
    EXPECT_EQ(chatList.model()->rowForChat(kChat).value("avatar_path").toString(), rounded);
    EXPECT_EQ(rowText(row(10), rowkey::senderAvatarPath), rounded);
}

TEST_F(HistoryWiring, ALostLoginForgetsThePreviews) {
    history->replyPreviewCache.insert(5, "x");
    history->replyPreviewRequestedIds.insert(6);
    for (const auto &reset : partHost.loginResets) reset(false);
    EXPECT_TRUE(history->replyPreviewCache.isEmpty());
    EXPECT_TRUE(history->replyPreviewRequestedIds.isEmpty());
}

}  // namespace
