#pragma once
// The conversation as a part of the controller: the chat page (ChatScreen), the open chat
// (OpenChat) and what happens to it — opening a chat from the chat list or by id, switching,
// leaving, comment threads of channel posts, read marks, the jump-to-bottom button and the
// header's title, avatar and subtitle. The controller creates it, owns it and hands it the
// events it registers for; the chat list hands it the events of the open chat
// (ChatListController::registerOpenChatHandler).
//
// Opening a chat sends "chat_info" at once and "open" 250 ms later (openChatTimer), so quick
// taps through several chats ask the backend for one history only, the last one's.
#include "conversation/chat_screen.h"
#include "conversation/open_chat.h"
#include "ui_main/look/look.h"
#include "ui_main/part_host.h"
#include "ui_main/value_maps.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QVariantList>

#include <functional>
#include <memory>

class ChatListController;
class HistoryControl;
class QTimer;

namespace bb::cascades {
class ArrayDataModel;
class ListView;
class TapEvent;
}  // namespace bb::cascades

class ConversationController : public QObject, public ThemedPart {
    Q_OBJECT
public:
    // State the controller keeps for every part that the conversation reads and writes.
    struct Shared {
        IdMapTable &chatInfoMap;
        QHash<qint64, QString> &userStatusTexts;
    };

    ConversationController(PartHost &host, Look &look, Shared shared);
    ~ConversationController() override;

    // The chat list: its rows and list view for opening and returning, its open-chat events.
    void attachChatList(ChatListController &chatList);
    // The message history of the open chat; null until there is one.
    void setHistory(HistoryControl *history) { m_history = history; }

    const OpenChat &openChat() const { return m_openChat; }
    ChatScreen &chatScreen() { return *m_screen; }
    bb::cascades::ListView *messagesList() const;
    bb::cascades::ArrayDataModel *messagesModel() const;

    // Opening and leaving.
    Q_INVOKABLE void openChatFromRow(const QVariantMap &row);
    void openChatById(qint64 chatId, const QString &titleHint);
    bool openChatPending() const;

    // Read marks, the jump-to-bottom button and the header.
    void maybeSendReadForCurrentChatAtEnd();
    void updateChatHeaderSubtitleForCurrentChat();
    void updateChatHeaderAvatarFromRow(const QVariantMap &row);
    QString formatUserStatusText(const QString &statusType, qint64 wasOnline, qint64 expires) const;
    void setJumpToBottomVisible(bool visible);

    void applyLook(const Look &look) override;

    // The first chat row visible in the chat list when a chat was opened from it (0: none).
    qint64 chatListAnchorId = 0;
    // The chat whose "open" waits for openChatTimer (0: none).
    qint64 pendingOpenChatId = 0;
    // The message id of the last "read" sent for the open chat.
    qint64 lastReadSentId = 0;
    QTimer *openChatTimer = nullptr;
    // The clock of the status texts ("last seen at ..." for today); tests fix it.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

public slots:
    void onChatTriggered(QVariantList indexPath);
    void onOpenChatTimeout();
    void onBackToChats(bb::cascades::TapEvent *event);
    void onCommentsTapped(qint64 postMessageId);
    void onJoinToComment(bb::cascades::TapEvent *event);
    void onMessagesAtEndChanged(bool atEnd);
    void onJumpToBottom(bb::cascades::TapEvent *event);

private:
    void registerEventHandlers();
    void registerOpenChatHandlers();
    void showChatPage();
    void showChatList();
    void setScrollRoles();
    void clearOpenChat();
    void sendThreadOpen(qint64 channelId, qint64 postId);

    // Events.
    void handleThreadInfo(const QVariantMap &event);
    void handleThreadOpenError(const QVariantMap &event);
    void handleUser(const QVariantMap &event);
    void handleOpenChatRow(const QVariantMap &event);
    void handleOpenChatTitle(const QVariantMap &event);
    void handleOpenChatNotify(const QVariantMap &event);
    void handleOpenChatMuteToggled(const QVariantMap &event);
    void handleOpenChatReadOutbox(const QVariantMap &event);
    void handleOpenChatInfo(const QVariantMap &event);
    void handleOpenChatJoined(const QVariantMap &event);
    void handleOpenChatHistoryCleared(const QVariantMap &event);
    void handleOpenChatGone(const QVariantMap &event);
    void onForeground(bool foreground);
    void onLoginLost();

    PartHost &m_host;
    Shared m_shared;
    std::unique_ptr<ChatScreen> m_screen;
    OpenChat m_openChat;
    ChatListController *m_chatList = nullptr;
    HistoryControl *m_history = nullptr;
};
