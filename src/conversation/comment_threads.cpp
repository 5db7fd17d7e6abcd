/*
 * Opens comment threads of channel posts through the event link. A comments tap records the
 * channel and post as the request in flight in the shared open chat, then sends the open command.
 * A thread_info event is taken only if it matches that request and the page still shows its
 * channel, or that channel's thread; then threadReady is emitted. A thread_open_error clears a
 * matching request in flight and always shows a toast. registerEventHandlers must run before any
 * answer can arrive.
 */
#include "conversation/comment_threads.h"

#include "event_link/command_lines.h"
#include "event_link/event_fields.h"
#include "ui_kit/display_cut.h"

using corvid::Command;
using corvid::EventMember;

namespace {
// A failed comments request shows at most this much of the backend's message.
constexpr int kThreadErrorToastChars = 160;
}  // namespace

CommentThreads::CommentThreads(PartContext &context, OpenChat &openChat)
    : QObject(nullptr), m_context(context), m_openChat(openChat) {}

// Both handlers capture this, so this object must outlive the context's handler table.
void CommentThreads::registerEventHandlers() {
    m_context.registerEventHandler(corvid::Event::ThreadInfo,
                                   [this](const QVariantMap &event) { handleThreadInfo(event); });
    m_context.registerEventHandler(corvid::Event::ThreadOpenError,
                                   [this](const QVariantMap &event) { handleThreadOpenError(event); });
}

// The pending pair is stored before the line goes out, so an answer arriving at any point after
// the send can be matched against it.
void CommentThreads::sendThreadOpen(qint64 channelId, qint64 postId) {
    m_openChat.pendingThreadOpenChannelId = channelId;
    m_openChat.pendingThreadOpenPostId = postId;
    m_context.appendLog(QStringLiteral("ui: thread_open channel=%1 post=%2").arg(channelId).arg(postId));
    m_context.sendLine(corvid::commandLine(Command::ThreadOpen, {channelId, postId, 60}));
}

void CommentThreads::onCommentsTapped(qint64 postMessageId) {
    // A post id below 1, no open chat, or a page already in thread mode ignores the tap. Opening a
    // thread from inside a thread is not allowed.
    if (postMessageId < 1 || m_openChat.currentChatId == 0 || m_openChat.threadMode) return;
    m_context.showToast(QStringLiteral("Opening comments\u2026"));
    sendThreadOpen(m_openChat.currentChatId, postMessageId);
}

void CommentThreads::handleThreadInfo(const QVariantMap &event) {
    const qint64 channel = corvid::eventInt64(event, EventMember::ChannelChatId);
    const qint64 post = corvid::eventInt64(event, EventMember::PostMessageId);
    const qint64 threadChat = corvid::eventInt64(event, EventMember::ThreadChatId);
    const qint64 threadId = corvid::eventInt64(event, EventMember::MessageThreadId);
    // An event with no thread chat or a thread id below 1 is dropped without a log line.
    if (threadChat == 0 || threadId < 1) return;
    // Only the answer to the request in flight, while its channel (or, for a thread opened
    // again, that channel's thread) is still what the page shows. A late answer after the
    // user moved on must not pull the page into a thread.
    const bool pending = m_openChat.pendingThreadOpenChannelId != 0 &&
                         channel == m_openChat.pendingThreadOpenChannelId && post == m_openChat.pendingThreadOpenPostId;
    // In thread mode the page no longer shows the channel, so the thread's origin channel and post
    // stand in for it. Otherwise the open chat must be the channel itself.
    const bool channelShown =
        m_openChat.threadMode ? (m_openChat.threadOriginChannelId == channel && m_openChat.threadOriginPostId == post)
                              : m_openChat.currentChatId == channel;
    if (!pending || !channelShown) {
        m_context.appendLog(QStringLiteral("ui: thread_info ignored channel=%1 post=%2").arg(channel).arg(post));
        return;
    }
    m_context.appendLog(QStringLiteral("ui: thread_info channel=%1 post=%2 thread_chat=%3 thread_id=%4")
                            .arg(channel)
                            .arg(post)
                            .arg(threadChat)
                            .arg(threadId));
    emit threadReady(channel, post, threadChat, threadId);
}

void CommentThreads::handleThreadOpenError(const QVariantMap &event) {
    const qint64 channel = corvid::eventInt64(event, EventMember::ChannelChatId);
    const qint64 post = corvid::eventInt64(event, EventMember::PostMessageId);
    const int code = corvid::eventInt32(event, EventMember::Code);
    const QString message = corvid::eventText(event, EventMember::Message);
    m_context.appendLog(QStringLiteral("ui: thread_open_error channel=%1 post=%2 code=%3 msg=%4")
                            .arg(channel)
                            .arg(post)
                            .arg(code)
                            .arg(message));
    // Only an error for the request in flight clears it. An error for another post still shows its
    // toast but leaves the pending pair alone.
    if (channel == m_openChat.pendingThreadOpenChannelId && post == m_openChat.pendingThreadOpenPostId) {
        m_openChat.pendingThreadOpenChannelId = 0;
        m_openChat.pendingThreadOpenPostId = 0;
    }
    // A blank backend message falls back to the error code, for example "Can't open comments
    // (400)". Otherwise the message is shown, cut to at most 160 characters.
    m_context.showToast(message.trimmed().isEmpty() ? QStringLiteral("Can't open comments (%1)").arg(code)
                                                    : display_prefix(message, kThreadErrorToastChars));
}

void CommentThreads::onJoinToComment(bb::cascades::TapEvent *) {
    // Joining is offered only inside a thread. The join command targets the chat now open.
    if (!m_openChat.threadMode || m_openChat.currentChatId == 0) return;
    m_context.appendLog(QStringLiteral("ui: join_to_comment chat_id=%1").arg(m_openChat.currentChatId));
    m_context.showToast(QStringLiteral("Joining\u2026"));
    m_context.sendLine(corvid::commandLine(Command::Join, {m_openChat.currentChatId}));
}
