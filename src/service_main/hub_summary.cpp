#include "service_main/hub_summary.h"

#include <QHash>
#include <algorithm>

#include "event_link/event_fields.h"

namespace corvid::service {

QString HubSummary::simplifyLine(const QString &text) {
    QString t = text;
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    t.replace(QLatin1Char('\r'), QLatin1Char(' '));
    t.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return t.simplified();
}

bool HubSummary::enqueueRelayEvents(qint64 count, qint64 nowMs) {
    if (count < 1) return false;
    pendingCount_ += count;
    if (firstPendingAt_ == 0) firstPendingAt_ = nowMs;
    return true;
}

bool HubSummary::enqueueMessage(const QVariantMap &event, qint64 nowMs, bool enabled, bool uiActive) {
    if (!enabled || uiActive) return false;
    const qint64 chatId = eventInt64(event, EventMember::ChatId);
    ++messageCount_;
    ++pendingCount_;
    if (firstPendingAt_ == 0) firstPendingAt_ = nowMs;
    if (eventHas(event, EventMember::Date)) {
        const qint64 date = eventInt64(event, EventMember::Date);
        if (date >= 1 && (newestDate_ == 0 || date > newestDate_)) newestDate_ = date;
    }
    if (chatId >= 1) {
        QString title = simplifyLine(eventText(event, EventMember::ChatTitle));
        if (title.isEmpty()) title = QStringLiteral("Chat");
        QString text = simplifyLine(eventText(event, EventMember::Text));
        if (text.isEmpty()) text = QStringLiteral("New message");
        const QString sender = simplifyLine(eventText(event, EventMember::SenderName));
        if (!sender.isEmpty() && sender != title) text = QStringLiteral("%1: %2").arg(sender, text);
        QString line = simplifyLine(QStringLiteral("%1: %2").arg(title, text));
        if (line.size() > kMaxLineChars) line = line.left(kMaxLineChars) + QChar(0x2026);
        chatIds_.insert(chatId);
        ++messagesByChat_[chatId];
        HubSummaryLine entry;
        entry.chatId = chatId;
        entry.date = std::max<qint64>(0, eventInt64(event, EventMember::Date));
        entry.text = line;
        lines_.prepend(entry);
        while (lines_.size() > kMaxStoredLines) lines_.removeLast();
    }
    return pendingCount_ != 0;
}

bool HubSummary::applyChatUnread(qint64 chatId, int count, qint64 nowMs, bool enabled, bool uiActive) {
    if (!enabled || chatId == 0) return false;
    if (count < 0) count = 0;
    const bool known = lastUnreadByChat_.contains(chatId);
    const int previous = lastUnreadByChat_.value(chatId, 0);
    lastUnreadByChat_.insert(chatId, count);

    auto dropChat = [this, chatId]() {
        pendingUnreadByChat_.remove(chatId);
        pendingUnreadChats_.remove(chatId);
    };
    if (uiActive) {
        if (count == 0) {
            const int pending = pendingUnreadByChat_.value(chatId, 0);
            if (pending > 0 && pendingUnreadTotal_ >= pending) pendingUnreadTotal_ -= pending;
            dropChat();
        }
        return false;
    }
    const qint64 base = known ? previous : std::max<qint64>(0, qint64(count) - messagesByChat_.value(chatId, 0));
    const qint64 delta = qint64(count) - base;
    if (delta == 0) return false;
    if (delta > 0) {
        pendingUnreadByChat_.insert(chatId, pendingUnreadByChat_.value(chatId, 0) + int(delta));
        pendingUnreadChats_.insert(chatId);
        pendingUnreadTotal_ += delta;
        pendingCount_ += delta;
        if (firstPendingAt_ == 0) firstPendingAt_ = nowMs;
        return pendingCount_ != 0;
    }
    auto it = pendingUnreadByChat_.find(chatId);
    if (it != pendingUnreadByChat_.end()) {
        const int p = it.value();
        if (p >= 1) {
            const qint64 d = std::min<qint64>(-delta, p);
            pendingUnreadTotal_ = pendingUnreadTotal_ < d ? 0 : pendingUnreadTotal_ - d;
            const qint64 rest = p - d;
            if (rest < 1) {
                dropChat();
            } else {
                it.value() = int(rest);
            }
        }
    } else if (count == 0) {
        dropChat();
    }
    return false;
}

qint64 HubSummary::armDelayMs(qint64 nowMs) const {
    qint64 target = nowMs + std::max(0, timings_.coalesceMs);
    if (timings_.minIntervalMs > 0 && lastPostAt_ >= 1 && target < lastPostAt_ + timings_.minIntervalMs)
        target = lastPostAt_ + timings_.minIntervalMs;
    qint64 delay = target - nowMs;
    if (delay < 1) delay = 0;
    if (delay > 3600000) delay = 3600000;
    return delay;
}

QString HubSummary::buildBody(qint64 count, int chats, qint64 pending) const {
    QString body;
    if (chats < 1) {
        body = pending < 2 ? QStringLiteral("1 new message") : QStringLiteral("%1 new messages").arg(pending);
    } else {
        body = count == 1 ? QStringLiteral("1 new message") : QStringLiteral("%1 new messages").arg(count);
        body +=
            QStringLiteral(" from %1 %2").arg(chats).arg(chats == 1 ? QStringLiteral("chat") : QStringLiteral("chats"));
    }
    QHash<qint64, int> perChat;
    int taken = 0;
    for (const HubSummaryLine &line : lines_) {
        if (taken >= kMaxBodyLines) break;
        const QString text = line.text.trimmed();
        if (line.chatId < 1 || text.isEmpty()) continue;
        int &n = perChat[line.chatId];
        if (n >= kMaxBodyLinesPerChat) continue;
        ++n;
        ++taken;
        body += QLatin1Char('\n') + text;
    }
    return body;
}

HubSummary::Decision HubSummary::takeDue(qint64 nowMs, bool enabled, bool uiActive, bool uiAlive) {
    Decision d;
    if (!enabled) {
        dropPending();
        return d;
    }
    if (pendingCount_ == 0) return d;
    if (timings_.minIntervalMs > 0 && lastPostAt_ >= 1 && nowMs < lastPostAt_ + timings_.minIntervalMs) {
        d.kind = Decision::Rearm;
        d.delayMs = armDelayMs(nowMs);
        return d;
    }
    const bool unreadSource = !pendingUnreadChats_.isEmpty() && pendingUnreadTotal_ != 0;
    const qint64 count = unreadSource ? pendingUnreadTotal_ : messageCount_;
    const int chats = unreadSource ? pendingUnreadChats_.size() : chatIds_.size();
    if (uiAlive && (unreadSource || !chatIds_.isEmpty()) && lines_.isEmpty() && firstPendingAt_ >= 1 &&
        std::max<qint64>(0, nowMs - firstPendingAt_) < timings_.detailWaitMs) {
        d.kind = Decision::RecheckDetail;
        d.delayMs = timings_.detailRecheckMs;
        return d;
    }
    const qint64 pending = pendingCount_;
    pendingCount_ = 0;
    firstPendingAt_ = 0;
    d.body = buildBody(count, chats, pending);
    if (!lastBody_.isEmpty() && lastBody_ == d.body && lastBodyAt_ >= 1 &&
        nowMs - lastBodyAt_ < timings_.duplicateWindowMs) {
        lastPostAt_ = nowMs;
        d.kind = Decision::SkipDuplicate;
        return d;
    }
    if (uiActive) {
        d.kind = Decision::Suppressed;
        return d;
    }
    d.kind = Decision::Post;
    d.timestampSec = newestDate_ >= 1 ? newestDate_ : 0;
    return d;
}

void HubSummary::markPosted(qint64 nowMs, const QString &body) {
    lastPostAt_ = nowMs;
    lastBody_ = body;
    lastBodyAt_ = nowMs;
}

void HubSummary::clear() {
    chatIds_.clear();
    lines_.clear();
    messagesByChat_.clear();
    lastUnreadByChat_.clear();
    pendingUnreadByChat_.clear();
    pendingUnreadChats_.clear();
    newestDate_ = 0;
    messageCount_ = 0;
    pendingUnreadTotal_ = 0;
    firstPendingAt_ = 0;
}

void HubSummary::dropPending() {
    pendingCount_ = 0;
    firstPendingAt_ = 0;
}

}  // namespace corvid::service
