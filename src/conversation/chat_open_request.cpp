/*
 * Debounces chat opening: request sends chat_info at once, records the chat and starts a
 * single-shot timer; onTimeout, from the timer or from onForeground, begins the history's first
 * page and sends open for the recorded chat, then clears it.
 */
#include "conversation/chat_open_request.h"

#include "conversation/history/message_history.h"
#include "event_link/command_lines.h"

using corvid::Command;

ChatOpenRequest::ChatOpenRequest(PartContext &context, MessageHistory &history)
    : QObject(nullptr), m_context(context), m_history(history) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ChatOpenRequest::onTimeout);
}

void ChatOpenRequest::request(qint64 chatId) {
    // A later request overwrites the chat and start() restarts a running timer, so only the last
    // chat gets its open.
    m_pendingChatId = chatId;
    m_context.sendLine(corvid::commandLine(Command::ChatInfo, {chatId}));
    m_timer.start(kDelayMs);
}

void ChatOpenRequest::cancel() {
    m_pendingChatId = 0;
    m_timer.stop();
}

void ChatOpenRequest::onTimeout() {
    m_timer.stop();
    const qint64 chatId = m_pendingChatId;
    if (chatId == 0) return;
    m_history.beginFirstPage();
    m_context.appendLog(QStringLiteral("ui: open chat %1").arg(chatId));
    const qint64 anchor = m_history.pendingJumpMessageId();
    if (anchor >= 1) {
        m_context.appendLog(QStringLiteral("ui: open chat %1 anchor=%2").arg(chatId).arg(anchor));
        m_context.sendLine(corvid::commandLine(Command::Open, {chatId, anchor}));
    } else {
        m_context.sendLine(corvid::commandLine(Command::Open, {chatId}));
    }
    m_pendingChatId = 0;
}

void ChatOpenRequest::onForeground(bool foreground) {
    if (!foreground) {
        // The chat id stays pending, for onForeground(true) to send.
        m_timer.stop();
        return;
    }
    // A chat opened just before the interface went to the background still waits for its
    // history; without this its page would stay empty until opened again.
    if (m_pendingChatId != 0) onTimeout();
}
