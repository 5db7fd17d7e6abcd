/*
 * Tracks sent texts in the order they were sent and matches them against backend events by chat.
 * messageSeen attaches a message id to the oldest send of the chat that has none. accepted removes
 * the matching send, and when the id is new it takes the oldest send instead and remembers the id
 * so a late "message_new" is not attached to the next send. refused and refusedTooLong take sends
 * out, and takeLost keeps only held sends.
 */
#include "conversation/composer/pending_sends.h"

namespace {
// Answers overtake their "message_new" by a few events at most.
constexpr int kSettledKept = 32;
}  // namespace

void PendingSends::add(const DraftKey &target, const QString &text, qint64 lineBytes, qint64 replyToMessageId,
                       bool held) {
    // Sends without a valid target are not tracked.
    if (!target.valid()) return;
    PendingSend send;
    send.target = target;
    send.text = text;
    send.lineBytes = lineBytes;
    send.replyToMessageId = replyToMessageId;
    send.held = held;
    m_sends.append(send);
}

void PendingSends::handedOver() {
    for (PendingSend &send : m_sends) send.held = false;
}

void PendingSends::clear() {
    m_sends.clear();
    m_settled.clear();
}

int PendingSends::oldestWithoutMessage(qint64 chatId) const {
    for (int i = 0; i < m_sends.size(); ++i)
        if (m_sends.at(i).target.chatId == chatId && m_sends.at(i).messageId == 0) return i;
    return -1;
}

int PendingSends::indexOfMessage(qint64 chatId, qint64 messageId) const {
    // Id 0 means no message, so it never matches.
    if (messageId == 0) return -1;
    for (int i = 0; i < m_sends.size(); ++i)
        if (m_sends.at(i).target.chatId == chatId && m_sends.at(i).messageId == messageId) return i;
    return -1;
}

void PendingSends::rememberSettled(qint64 chatId, qint64 messageId) {
    if (messageId == 0) return;
    m_settled.append(qMakePair(chatId, messageId));
    while (m_settled.size() > kSettledKept) m_settled.removeFirst();
}

bool PendingSends::wasSettled(qint64 chatId, qint64 messageId) const {
    return m_settled.contains(qMakePair(chatId, messageId));
}

void PendingSends::messageSeen(qint64 chatId, qint64 messageId) {
    // Suppose sends A and B go to chat 5, and "send_ok" 10 comes before "message_new" 10. Then
    // accepted takes A and remembers (5, 10). This check stops message 10 from being attached to
    // B.
    if (messageId == 0 || wasSettled(chatId, messageId) || indexOfMessage(chatId, messageId) >= 0) return;
    const int i = oldestWithoutMessage(chatId);
    if (i >= 0) m_sends[i].messageId = messageId;
}

void PendingSends::accepted(qint64 chatId, qint64 messageId) {
    int i = indexOfMessage(chatId, messageId);
    if (i < 0) {
        i = oldestWithoutMessage(chatId);
        // With messageId 0, the oldest send is still removed but nothing is remembered.
        rememberSettled(chatId, messageId);
    }
    if (i >= 0) m_sends.removeAt(i);
}

std::optional<PendingSend> PendingSends::refused(qint64 chatId) {
    const int i = oldestWithoutMessage(chatId);
    if (i < 0) return std::nullopt;
    return m_sends.takeAt(i);
}

std::optional<PendingSend> PendingSends::refusedTooLong(qint64 chatId, qint64 maxLineBytes) {
    for (int i = 0; i < m_sends.size(); ++i) {
        const PendingSend &send = m_sends.at(i);
        // Sends that already have a message are skipped, even when their line was too long.
        if (send.target.chatId == chatId && send.messageId == 0 && send.lineBytes > maxLineBytes)
            return m_sends.takeAt(i);
    }
    return std::nullopt;
}

QVector<PendingSend> PendingSends::takeLost() {
    QVector<PendingSend> lost;
    QList<PendingSend> kept;
    for (const PendingSend &send : m_sends) {
        // Held sends stay, whether or not they have a message. Sends that are not held and already
        // have a message are dropped here, not returned.
        if (send.held)
            kept.append(send);
        else if (send.messageId == 0)
            lost.append(send);
    }
    m_sends = kept;
    // The settled ids belonged to the backend that is gone.
    m_settled.clear();
    return lost;
}
