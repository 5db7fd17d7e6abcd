#pragma once
// The conversation as a part of the controller: the chat page (ChatScreen), the open chat
// (OpenChat) and what happens to it — opening a chat from the chat list or by id, switching,
// leaving, comment threads of channel posts (CommentThreads), the read marks and the
// jump-to-bottom button (MessageListEnd), the header (ChatHeader) and the doors to the files
// part (ConversationFiles). The controller creates it and owns it; what the other parts must
// do comes out as signals the controller connects.
//
// It registers its event handlers when it is made, but for the open chat's side of the chat
// events and of "message_new" (OpenChatEvents), which must see the chat list's rows already
// changed: those the maker registers after making the chat list (registerOpenChatEventHandlers).
//
// It owns the message list's item provider (MessageItemProvider), the open chat's message
// history (MessageHistory), the composer, the message actions and the extras around the list.
// The chat list's rows and the tracked call it reads through its context.
//
// Opening a chat sends "chat_info" at once and "open" 250 ms later (the open timer), so quick
// taps through several chats ask the backend for one history only, the last one's
// (ChatOpenRequest).
#include "common/event_catalog.h"
#include "conversation/chat_screen.h"
#include "conversation/composer/composer_controller.h"
#include "conversation/history/message_history.h"
#include "ui_kit/look.h"
#include "ui_kit/open_chat.h"
#include "ui_kit/part_context.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

class ChatHeader;
class ChatOpenRequest;
class CommentThreads;
class ComposerController;
class ConversationExtras;
class ConversationFiles;
class MessageActions;
class MessageHistory;
class MessageItemProvider;
class MessageListEnd;
class OpenChatEvents;
class QTimer;

namespace bb::cascades {
class ArrayDataModel;
class ListView;
class TapEvent;
}  // namespace bb::cascades

class ConversationController : public QObject, public ThemedPart {
    Q_OBJECT
public:
    // bubblesEnabled: message bubbles drawn (off by the debug setting UI_DISABLE_BUBBLES).
    ConversationController(PartContext &context, Look &look, bool bubblesEnabled = true);
    ~ConversationController() override;

    const OpenChat &openChat() const { return m_openChat; }
    // Registers the open chat's handlers of the chat events and of "message_new"; they run for
    // an event about the open chat, after the handlers registered before this call.
    void registerOpenChatEventHandlers();
    ChatScreen &chatScreen() { return *m_screen; }
    MessageHistory &history() { return *m_history; }
    ComposerController &composer() { return *m_composer; }
    // The message menu, selection mode, forwarding and deleting.
    MessageActions &messageActions() { return *m_actions; }
    // Reactions, the pinned panel and the chat's actions.
    ConversationExtras &extras() { return *m_extras; }
    ChatHeader &header() { return *m_header; }
    MessageItemProvider *messageItemProvider() const;
    bb::cascades::ListView *messagesList() const;
    bb::cascades::ArrayDataModel *messagesModel() const;

    // The chat whose "open" waits for the open timer (0: none), and the timer.
    qint64 pendingOpenChatId() const;
    const QTimer &openChatTimer() const;
    // Runs a second after leaving a chat: then releaseLeftChatMemory.
    const QTimer &leftChatReleaseTimer() const { return m_leftChatRelease; }
    // The message id of the last "read" sent for the open chat.
    qint64 lastReadSentId() const;

    // Read marks and the jump-to-bottom button.
    void maybeSendReadForCurrentChatAtEnd();
    void setJumpToBottomVisible(bool visible);
    // The composer row where the user may write; otherwise, in a comment thread, the "Join to
    // comment" bar.
    void updateComposerVisibilityForCurrentChat();

    // The message menu's "Save as…": the loaded row goes out with saveAsRequested.
    void saveMessageAs(qint64 messageId);
    // After a message or a file was sent: the list shows its end.
    void scrollMessagesToEndAfterSend();

    void applyLook(const Look &look) override;

signals:
    // A chat is about to replace what the page shows (the chat list notes where it stood).
    void chatOpening();
    // The open chat changed to this one (a chat or a comment thread's discussion chat).
    void chatOpened(qint64 chatId);
    // The chat page's back left the chat (or a chat that went away closed it): the chat list
    // shows again.
    void backToChats();
    // The chat page was shown.
    void chatPageShown();
    // The header's avatar was tapped.
    void chatInfoRequested();
    // The message menu's "Save as" for a loaded row.
    void saveAsRequested(const QVariantMap &row);
    // The attach button, with the chat and the reply of this moment.
    void attachRequested(qint64 chatId, qint64 replyToMessageId);
    // The overflow's entries of other parts.
    void searchRequested();
    void callRequested();
    void endCallRequested();
    void callMuteToggleRequested();
    void chatsReloadRequested();
    // The other side's read mark the opened chat draws with (the row's, or the chat list's).
    void outboxReadMarkChosen(qint64 chatId, qint64 mark);
    // Voice and video-message playback must end (a chat is left, a recording starts).
    void mediaPlaybackMustStop();

public slots:
    // Opening and leaving.
    void openChatFromRow(const QVariantMap &row);
    void openChatById(qint64 chatId, const QString &titleHint);
    // The chat list's tap: the row at the index path.
    void onChatTriggered(QVariantList indexPath);
    void onOpenChatTimeout();
    void onBackToChats(bb::cascades::TapEvent *event);
    // With the chat list still shown (no chat opened since), gives back what only the chat left
    // needed: the message list's items, then the pictures only they showed, the text sizes
    // measured and the heap's free pages. A chat opened meanwhile keeps all of it.
    void releaseLeftChatMemory();
    // The history's jump to a message of the open chat.
    void jumpToMessage(qint64 messageId);
    // The confirmation of a chat action for the open chat (the chat information screen's).
    void confirmChatAction(const QString &action);
    // A file picked for attaching, sent to the chat it was picked for with the reply of the
    // moment of the pick; the caption is the composer's text when that chat is still open.
    void sendPickedFile(qint64 chatId, qint64 replyToMessageId, const QString &path);
    void onCommentsTapped(qint64 postMessageId);
    void onJoinToComment(bb::cascades::TapEvent *event);
    void onMessagesAtEndChanged(bool atEnd);
    void onJumpToBottom(bb::cascades::TapEvent *event);
    // The backend process ended: texts it never took are given back.
    void onBackendGone();
    // The lines held for a backend went to it: texts and edits held are its from now on.
    void onHeldLinesHandedOver();

private:
    void buildComposer(const Look &look);
    void setUpMessageActions();
    void connectExtras();
    void connectListSignals();
    void showChatPage();
    void clearOpenChat();
    void enterThread(qint64 channelId, qint64 postId, qint64 threadChatId, qint64 threadId);
    void updateScrollRole();
    void scrollMessagesToEnd();
    void messageRowsRemoved(const QSet<qint64> &ids);
    void onSearchPicked();
    void onLoginLost();

    PartContext &m_context;
    std::unique_ptr<ChatScreen> m_screen;
    OpenChat m_openChat;
    QPointer<MessageItemProvider> m_provider;
    std::unique_ptr<MessageHistory> m_history;
    std::unique_ptr<ChatHeader> m_header;
    std::unique_ptr<CommentThreads> m_threads;
    std::unique_ptr<MessageListEnd> m_listEnd;
    std::unique_ptr<OpenChatEvents> m_openChatEvents;
    std::unique_ptr<ComposerController> m_composer;
    std::unique_ptr<ConversationFiles> m_files;
    std::unique_ptr<MessageActions> m_actions;
    std::unique_ptr<ConversationExtras> m_extras;
    std::unique_ptr<ChatOpenRequest> m_openRequest;
    QTimer m_leftChatRelease;
};
