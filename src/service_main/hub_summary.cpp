/*
 * Turns message notices, chat unread counts and relay event counts into the text and timing of one
 * summary notification. The enqueue and apply methods feed shared state: pendingCount_ for what is
 * due, per-chat pending unread, unpaired notices and rises for pairing, and lines_ for text. Each
 * returns whether the timer should be armed. takeDue, called when the timer fires, picks a
 * Decision and builds the body, and markPosted records a delivered post. takeDue resets only what
 * is due, so every body counts everything since the last clear().
 */
#include "service_main/hub_summary.h"

#include <QHash>
#include <algorithm>

#include "event_link/event_fields.h"
#include "ui_kit/display_cut.h"

namespace corvid::service {

namespace {
// Keeps the pairing maps free of zero and negative entries, so an empty unpairedRises_ means no
// rise is waiting, which takeDue tests.
void setOrDrop(QHash<qint64, int> &counts, qint64 chatId, int value) {
    if (value > 0)
        counts.insert(chatId, value);
    else
        counts.remove(chatId);
}
}  // namespace

// Control characters become spaces before simplified() collapses whitespace runs and trims, so a
// multi-line text ends up as one line.
QString HubSummary::simplifyLine(const QString &text) {
    QString t = text;
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    t.replace(QLatin1Char('\r'), QLatin1Char(' '));
    t.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return t.simplified();
}

// Relay events raise only what is due, not the message or unread counts; a relay-only batch of 3
// therefore gives buildBody no chats and the body "3 new messages".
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
    if (chatId == 0) {
        ++chatlessMessages_;
    } else {
        notifiedChats_.insert(chatId);
        const int rises = unpairedRises_.value(chatId, 0);
        if (rises > 0) {
            // The chat's count rose for this message before its notice came: counted already.
            setOrDrop(unpairedRises_, chatId, rises - 1);
        } else {
            // No rise is waiting for this message, so the notice counts it and then waits for its
            // rise; a later rise of 1 in this chat pairs with it instead of counting again.
            unpairedNotices_.insert(chatId, unpairedNotices_.value(chatId, 0) + 1);
            countNewInChat(chatId, 1);
        }
    }
    if (chatId >= 1) {
        QString title = simplifyLine(eventText(event, EventMember::ChatTitle));
        if (title.isEmpty()) title = QStringLiteral("Chat");
        QString text = simplifyLine(eventText(event, EventMember::Text));
        if (text.isEmpty()) text = QStringLiteral("New message");
        const QString sender = simplifyLine(eventText(event, EventMember::SenderName));
        // Example: title "Book club", sender "Ann" and text "hi" give "Book club: Ann: hi"; a
        // sender equal to the title is left out.
        if (!sender.isEmpty() && sender != title) text = QStringLiteral("%1: %2").arg(sender, text);
        QString line = simplifyLine(QStringLiteral("%1: %2").arg(title, text));
        line = elide_for_display(line, kMaxLineChars);
        chatIds_.insert(chatId);
        HubSummaryLine entry;
        entry.chatId = chatId;
        entry.date = std::max<qint64>(0, eventInt64(event, EventMember::Date));
        entry.text = line;
        lines_.prepend(entry);
        while (lines_.size() > kMaxStoredLines) lines_.removeLast();
    }
    return pendingCount_ != 0;
}

void HubSummary::countNewInChat(qint64 chatId, qint64 n) {
    pendingUnreadByChat_.insert(chatId, int(pendingUnreadByChat_.value(chatId, 0) + n));
    pendingUnreadChats_.insert(chatId);
    pendingUnreadTotal_ += n;
}

void HubSummary::takeBackReadInChat(qint64 chatId, qint64 fall, int count) {
    auto it = pendingUnreadByChat_.find(chatId);
    if (it != pendingUnreadByChat_.end()) {
        const int p = it.value();
        if (p >= 1) {
            // Only what this chat has pending can be taken back: pending 3 and a fall of 5 take 3
            // off the total and drop the chat.
            const qint64 d = std::min<qint64>(fall, p);
            pendingUnreadTotal_ = pendingUnreadTotal_ < d ? 0 : pendingUnreadTotal_ - d;
            const qint64 rest = p - d;
            if (rest < 1) {
                pendingUnreadByChat_.erase(it);
                pendingUnreadChats_.remove(chatId);
            } else {
                it.value() = int(rest);
            }
        }
    } else if (count == 0) {
        pendingUnreadChats_.remove(chatId);
    }
    // What is read no longer waits for its other report.
    setOrDrop(unpairedRises_, chatId, std::min(unpairedRises_.value(chatId, 0), count));
    // Together with the line above, caps both unpaired counts at the chat's unread count: with 1
    // message left unread, at most 1 notice or rise can still meet its partner.
    setOrDrop(unpairedNotices_, chatId, std::min(unpairedNotices_.value(chatId, 0), count));
}

bool HubSummary::applyChatUnread(qint64 chatId, int count, int newUnread, qint64 nowMs, bool enabled, bool uiActive) {
    if (!enabled || chatId == 0) return false;
    if (count < 0) count = 0;
    // The latest count is stored even while the interface is in front, so later rises are measured
    // from it.
    const bool known = lastUnreadByChat_.contains(chatId);
    const int previous = lastUnreadByChat_.value(chatId, 0);
    lastUnreadByChat_.insert(chatId, count);

    if (uiActive) {
        // With the interface in front only a count of 0 acts, dropping the chat's pending unread
        // and pairing; nothing is counted or armed here.
        if (count == 0) {
            const int pending = pendingUnreadByChat_.value(chatId, 0);
            if (pending > 0 && pendingUnreadTotal_ >= pending) pendingUnreadTotal_ -= pending;
            pendingUnreadByChat_.remove(chatId);
            pendingUnreadChats_.remove(chatId);
            unpairedRises_.remove(chatId);
            unpairedNotices_.remove(chatId);
        }
        return false;
    }
    if (!known) {
        // What the chat held before the messages that have just arrived is its base. The notices
        // already counted are of those new messages or in the base; notices beyond both were of
        // messages read since.
        const int arrived = std::clamp(newUnread, 0, count);
        const int notices = unpairedNotices_.value(chatId, 0);
        const int paired = std::min(arrived, notices);
        const int base = count - arrived;
        if (notices - paired > base) takeBackReadInChat(chatId, notices - paired - base, count);
        unpairedNotices_.remove(chatId);
        return countUnreadRise(chatId, arrived - paired, nowMs);
    }
    // Example: last count 4, now 7, one unpaired notice: delta 3, one pairs with the notice, and a
    // rise of 2 counts.
    const qint64 delta = qint64(count) - previous;
    if (delta == 0) return false;
    if (delta < 0) {
        takeBackReadInChat(chatId, -delta, count);
        return false;
    }
    const int notices = unpairedNotices_.value(chatId, 0);
    const qint64 paired = std::min<qint64>(delta, notices);
    setOrDrop(unpairedNotices_, chatId, int(notices - paired));
    return countUnreadRise(chatId, delta - paired, nowMs);
}

bool HubSummary::countUnreadRise(qint64 chatId, qint64 rise, qint64 nowMs) {
    if (rise <= 0) return false;
    unpairedRises_.insert(chatId, int(unpairedRises_.value(chatId, 0) + rise));
    countNewInChat(chatId, rise);
    pendingCount_ += rise;
    if (firstPendingAt_ == 0) firstPendingAt_ = nowMs;
    return pendingCount_ != 0;
}

qint64 HubSummary::armDelayMs(qint64 nowMs) const {
    // Example: coalesce 1000, minimum interval 5000, last post at 10000, now 11000: the target
    // 12000 is pushed to 15000, so the delay is 4000. lastPostAt_ 0 means no post yet.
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
    // Without chats (relay events only) the body uses the due count; otherwise it uses the count
    // and chat count from takeDue, e.g. "1 new message from 1 chat".
    if (chats < 1) {
        body = pending < 2 ? QStringLiteral("1 new message") : QStringLiteral("%1 new messages").arg(pending);
    } else {
        body = count == 1 ? QStringLiteral("1 new message") : QStringLiteral("%1 new messages").arg(count);
        body +=
            QStringLiteral(" from %1 %2").arg(chats).arg(chats == 1 ? QStringLiteral("chat") : QStringLiteral("chats"));
    }
    QHash<qint64, int> perChat;
    int taken = 0;
    // Takes up to kMaxBodyLines lines, newest first and at most kMaxBodyLinesPerChat per chat,
    // skipping lines without a positive chat id or text.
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
    // New messages still unread, by chat; once all of them are read, what was notified.
    const qint64 unread = pendingUnreadTotal_ + chatlessMessages_;
    const bool unreadSource = unread != 0;
    const qint64 count = unreadSource ? unread : messageCount_;
    const int chats = unreadSource ? pendingUnreadChats_.size() : notifiedChats_.size();
    // A rise without its notice yet may still bring the message's line.
    if (uiAlive && (!unpairedRises_.isEmpty() || !chatIds_.isEmpty()) && lines_.isEmpty() && firstPendingAt_ >= 1 &&
        std::max<qint64>(0, nowMs - firstPendingAt_) < timings_.detailWaitMs) {
        // Rechecks every detailRecheckMs, up to detailWaitMs from the batch start, while the
        // interface lives to send the notice that carries the text.
        d.kind = Decision::RecheckDetail;
        d.delayMs = timings_.detailRecheckMs;
        return d;
    }
    const qint64 pending = pendingCount_;
    // The batch is taken here, before the duplicate and interface checks, so a skipped or
    // suppressed summary is not offered again.
    pendingCount_ = 0;
    firstPendingAt_ = 0;
    d.body = buildBody(count, chats, pending);
    if (!lastBody_.isEmpty() && lastBody_ == d.body && lastBodyAt_ >= 1 &&
        nowMs - lastBodyAt_ < timings_.duplicateWindowMs) {
        // A duplicate counts as a post for the minimum interval but keeps lastBodyAt_, so the
        // duplicate window still runs from the real post.
        lastPostAt_ = nowMs;
        d.kind = Decision::SkipDuplicate;
        return d;
    }
    if (uiActive) {
        d.kind = Decision::Suppressed;
        return d;
    }
    d.kind = Decision::Post;
    // newestDate_ is in seconds and lasts until clear(); 0 lets the poster use the current time.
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
    notifiedChats_.clear();
    chatlessMessages_ = 0;
    unpairedNotices_.clear();
    unpairedRises_.clear();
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
