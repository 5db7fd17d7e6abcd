#pragma once
// The conversation as a part of the controller: the chat page (ChatScreen), the open chat
// (OpenChat) and what happens to it — opening a chat from the chat list or by id, switching,
// leaving, comment threads of channel posts, read marks, the jump-to-bottom button and the
// header's title, avatar and subtitle. The controller creates it, owns it and hands it the
// events it registers for; the chat list hands it the events of the open chat
// (ChatListController::registerOpenChatHandler).
//
// It owns the message list's item provider (MessageItemProvider) and the open chat's message
// history (MessageHistory), and is the history's host.
//
// Opening a chat sends "chat_info" at once and "open" 250 ms later (openChatTimer), so quick
// taps through several chats ask the backend for one history only, the last one's.
#include "conversation/chat_screen.h"
#include "conversation/composer/composer_controller.h"
#include "conversation/history/message_history.h"
#include "ui_kit/open_chat.h"
#include "ui_kit/look.h"
#include "ui_kit/lru_cache.h"
#include "ui_kit/part_context.h"
#include "ui_kit/value_maps.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <functional>
#include <memory>

class CallsController;
class ChatListController;
class ConversationActionsHost;
class MessageActions;
class ConversationExtras;
class MessageItemProvider;
class QTimer;

namespace bb::cascades {
class ArrayDataModel;
class ListView;
class TapEvent;
}  // namespace bb::cascades

class ConversationController : public QObject,
                               public ThemedPart,
                               private MessageHistory::Host,
                               private ComposerController::Host {
    Q_OBJECT
public:
    // bubblesEnabled: message bubbles drawn (off by the debug setting UI_DISABLE_BUBBLES).
    ConversationController(PartContext &host, Look &look, bool bubblesEnabled = true);
    ~ConversationController() override;

    // The chat list: its rows and list view for opening and returning, its open-chat events.
    // The history's events are registered here too, after the chat list's.
    void attachChatList(ChatListController &chatList);

    const OpenChat &openChat() const override { return m_openChat; }
    ChatScreen &chatScreen() { return *m_screen; }
    MessageHistory &history() { return *m_history; }
    ComposerController &composer() { return *m_composer; }
    // The message menu, selection mode, forwarding and deleting.
    MessageActions &messageActions() { return *m_actions; }
    // Reactions, the pinned panel and the chat's actions.
    ConversationExtras &extras() { return *m_extras; }
    // The call part, which the overflow menu's call entries reach (null until attached).
    void attachCalls(CallsController &calls) { m_calls = &calls; }
    CallsController *calls() const { return m_calls; }
    MessageItemProvider *messageItemProvider() const;
    bb::cascades::ListView *messagesList() const;
    bb::cascades::ArrayDataModel *messagesModel() const;

    // Asks the backend for the chat list again (the chat list's own load).
    void reloadChats();

    // Opening and leaving.
    Q_INVOKABLE void openChatFromRow(const QVariantMap &row);
    void openChatById(qint64 chatId, const QString &titleHint);

    // Read marks, the jump-to-bottom button and the header.
    void maybeSendReadForCurrentChatAtEnd() override;
    void updateChatHeaderSubtitleForCurrentChat();
    void updateChatHeaderAvatarFromRow(const QVariantMap &row);
    // The open chat's row in the chat list, when it has one (not in a comment thread).
    void updateChatHeaderAvatarFromModel();
    void setJumpToBottomVisible(bool visible) override;
    // The composer row where the user may write; otherwise, in a comment thread, the "Join to
    // comment" bar.
    void updateComposerVisibilityForCurrentChat();

    // Files (conversation_controller_files.cpp): the message menu's "Save as…" and the
    // composer's attach button reach the files part through these.
    void connectFileActions(std::function<void(qint64 messageId)> saveAs, std::function<void()> attach);
    void saveMessageAs(qint64 messageId);
    // After a file was sent: the list shows its end, as after a text message.
    void scrollMessagesToEndAfterSend() { scrollMessagesToEnd(); }

    void applyLook(const Look &look) override;

    // The first chat row visible in the chat list when a chat was opened from it (0: none).
    qint64 chatListAnchorId = 0;
    // The chat whose "open" waits for openChatTimer (0: none).
    qint64 pendingOpenChatId = 0;
    // The message id of the last "read" sent for the open chat.
    qint64 lastReadSentId = 0;
    QTimer *openChatTimer = nullptr;
    // The chat page's height as last laid out (0 before the first layout).
    float chatScreenLayoutHeight = 0;
    // Opens the in-chat search (the overflow menu's "Search"); set by the search part.
    std::function<void()> searchOpener;
    // Ends voice and video-message playback (set by the voice and video part); a recording
    // calls it before the microphone opens.
    std::function<void()> stopMediaPlayback;

public slots:
    void onChatTriggered(QVariantList indexPath);
    void onOpenChatTimeout();
    void onBackToChats(bb::cascades::TapEvent *event);
    void onCommentsTapped(qint64 postMessageId);
    void onJoinToComment(bb::cascades::TapEvent *event);
    void onMessagesAtEndChanged(bool atEnd);
    void onJumpToBottom(bb::cascades::TapEvent *event);
    void onChatScreenLayoutFrameChanged(const QRectF &frame);

private:
    // MessageHistory::Host.
    SendResult sendLine(const QString &line) override { return m_host.sendLine(line); }
    void appendLog(const QString &text) override { m_host.appendLog(text); }
    void showToast(const QString &text) override { m_host.showToast(text); }
    void messageRowsRemoved(const QSet<qint64> &ids) override;
    void setPendingThreadOpen(qint64 channelId, qint64 postId) override;

    // ComposerController::Host (conversation_controller_composer.cpp).
    QVariantMap chatInfo(qint64 chatId) const override;
    bool messageRow(qint64 messageId, QVariantMap *row) const override;
    QString replyPreviewText(qint64 messageId) const override;
    void setSelectionMode(bool on) override;
    void scrollMessagesToEnd() override;
    void buildComposer(const Look &look);

    friend class ConversationActionsHost;
    void setUpMessageActions();
    void connectListSignals();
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

    PartContext &m_host;
    std::unique_ptr<ChatScreen> m_screen;
    OpenChat m_openChat;
    ChatListController *m_chatList = nullptr;
    QPointer<MessageItemProvider> m_provider;
    std::unique_ptr<MessageHistory> m_history;
    std::unique_ptr<ComposerController> m_composer;
    std::function<void(qint64)> m_saveAs;
    std::function<void()> m_attach;
    std::unique_ptr<ConversationActionsHost> m_actionsHost;
    std::unique_ptr<MessageActions> m_actions;
    std::unique_ptr<ConversationExtras> m_extras;
    CallsController *m_calls = nullptr;
};
