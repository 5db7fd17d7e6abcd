// Comment threads of channel posts: the comments tap asks for the post's thread, "thread_info"
// turns the chat page into the thread (only the answer to the request in flight, for the
// channel still shown), "thread_open_error" only tells the user, and a non-member can ask to
// join the discussion group.
#include "conversation/conversation_controller.h"

#include "conversation/actions/message_actions.h"

#include <bb/cascades/container.h>
#include <bb/cascades/label.h>
#include <bb/cascades/listview.h>

#include <QTimer>

namespace {
const QString kChannelChatId = QStringLiteral("channel_chat_id");
const QString kPostMessageId = QStringLiteral("post_message_id");
// A failed comments request shows at most this much of the backend's message.
constexpr int kThreadErrorToastChars = 160;
}  // namespace

void ConversationController::sendThreadOpen(qint64 channelId, qint64 postId) {
    setPendingThreadOpen(channelId, postId);
    m_host.appendLog(QStringLiteral("ui: thread_open channel=%1 post=%2\n").arg(channelId).arg(postId));
    sendLine(QStringLiteral("thread_open %1 %2 60").arg(channelId).arg(postId));
}

void ConversationController::onCommentsTapped(qint64 postMessageId) {
    if (postMessageId < 1 || m_openChat.currentChatId == 0 || m_openChat.threadMode) return;
    m_host.showToast(QStringLiteral("Opening comments\u2026"));
    sendThreadOpen(m_openChat.currentChatId, postMessageId);
}

void ConversationController::handleThreadInfo(const QVariantMap &event) {
    const qint64 channel = eventInt64(event, kChannelChatId);
    const qint64 post = eventInt64(event, kPostMessageId);
    const qint64 threadChat = eventInt64(event, QStringLiteral("thread_chat_id"));
    const qint64 threadId = eventInt64(event, QStringLiteral("message_thread_id"));
    if (threadChat == 0 || threadId < 1) return;
    // Only the answer to the request in flight, while its channel (or, for a thread opened
    // again, that channel's thread) is still what the page shows. A late answer after the
    // user moved on must not pull the page into a thread.
    const bool pending = m_openChat.pendingThreadOpenChannelId != 0 &&
                         channel == m_openChat.pendingThreadOpenChannelId && post == m_openChat.pendingThreadOpenPostId;
    const bool channelShown =
        m_openChat.threadMode ? (m_openChat.threadOriginChannelId == channel && m_openChat.threadOriginPostId == post)
                              : m_openChat.currentChatId == channel;
    if (!pending || !channelShown) {
        m_host.appendLog(QStringLiteral("ui: thread_info ignored channel=%1 post=%2\n").arg(channel).arg(post));
        return;
    }
    m_host.appendLog(QStringLiteral("ui: thread_info channel=%1 post=%2 thread_chat=%3 thread_id=%4\n")
                         .arg(channel)
                         .arg(post)
                         .arg(threadChat)
                         .arg(threadId));

    m_openChat.threadMode = true;
    m_openChat.threadChatId = threadChat;
    m_openChat.messageThreadId = threadId;
    m_openChat.threadOriginChannelId = channel;
    m_openChat.threadOriginPostId = post;
    m_openChat.pendingThreadOpenChannelId = 0;
    m_openChat.pendingThreadOpenPostId = 0;
    pendingOpenChatId = 0;
    openChatTimer->stop();

    const bool chatChanged = m_openChat.currentChatId != threadChat;
    m_openChat.currentChatId = threadChat;
    m_openChat.currentChatType = QStringLiteral("supergroup");
    m_openChat.currentChatMutedKnown = false;
    m_openChat.currentChatMuted = false;
    if (chatChanged) lastReadSentId = 0;
    m_actions->resetForChatChange();
    // Previews are kept by message id, which names another message in the thread's chat.
    if (chatChanged) m_history->forgetReplyPreviews();
    m_screen->chatTitleLabel->setText(QStringLiteral("Comments"));
    updateChatHeaderSubtitleForCurrentChat();
    updateChatHeaderAvatarFromRow({{QStringLiteral("id"), QString::number(threadChat)},
                                   {QStringLiteral("title"), QStringLiteral("Comments")},
                                   {QStringLiteral("avatar_path"), QString()}});

    bb::cascades::ListView *list = messagesList();
    list->setProperty("chat_type", QStringLiteral("supergroup"));
    list->setProperty("linked_chat_id", qint64(0));
    list->setProperty("chat_thread_mode", true);
    list->setProperty("chat_thread_id", threadId);

    m_composer->resetForChat();
    updateComposerVisibilityForCurrentChat();
    m_host.sendLine(QStringLiteral("chat_info %1").arg(threadChat));
    showChatPage();
}

void ConversationController::handleThreadOpenError(const QVariantMap &event) {
    const qint64 channel = eventInt64(event, kChannelChatId);
    const qint64 post = eventInt64(event, kPostMessageId);
    const int code = eventInt32(event, QStringLiteral("code"));
    const QString message = eventText(event, QStringLiteral("message"));
    m_host.appendLog(QStringLiteral("ui: thread_open_error channel=%1 post=%2 code=%3 msg=%4\n")
                         .arg(channel)
                         .arg(post)
                         .arg(code)
                         .arg(message));
    if (channel == m_openChat.pendingThreadOpenChannelId && post == m_openChat.pendingThreadOpenPostId) {
        m_openChat.pendingThreadOpenChannelId = 0;
        m_openChat.pendingThreadOpenPostId = 0;
    }
    m_host.showToast(message.trimmed().isEmpty() ? QStringLiteral("Can't open comments (%1)").arg(code)
                                                 : message.left(kThreadErrorToastChars));
}

void ConversationController::onJoinToComment(bb::cascades::TapEvent *) {
    if (!m_openChat.threadMode || m_openChat.currentChatId == 0) return;
    m_host.appendLog(QStringLiteral("ui: join_to_comment chat_id=%1\n").arg(m_openChat.currentChatId));
    m_host.showToast(QStringLiteral("Joining\u2026"));
    m_host.sendLine(QStringLiteral("join %1").arg(m_openChat.currentChatId));
}
