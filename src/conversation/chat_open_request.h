#pragma once
// The "open" of a chat (its history) goes out 250 ms after its "chat_info", so quick taps
// through several chats ask the backend for one history only, the last one's. The open names
// the message a pending jump is after, so the chat opens around it. An open still waiting when
// the interface goes to the background is sent when it comes back; leaving the chat drops it.
#include "ui_kit/part_context.h"

#include <QObject>
#include <QTimer>

class MessageHistory;

class ChatOpenRequest : public QObject {
    Q_OBJECT
public:
    static constexpr int kDelayMs = 250;

    ChatOpenRequest(PartContext &context, MessageHistory &history);

    // Sends "chat_info" now and "open" after the delay (a newer request restarts the wait).
    void request(qint64 chatId);
    // Nothing waits any more.
    void cancel();
    // The chat whose "open" waits (0: none).
    qint64 pendingChatId() const { return m_pendingChatId; }
    const QTimer &timer() const { return m_timer; }
    // The interface went to the background (the wait stops) or came back (a waiting open goes).
    void onForeground(bool foreground);

public slots:
    // Stops the wait first, so a direct call stands for the timer's own.
    void onTimeout();

private:
    PartContext &m_context;
    MessageHistory &m_history;
    QTimer m_timer;
    qint64 m_pendingChatId = 0;
};
