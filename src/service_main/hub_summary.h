#pragma once
// The new-messages summary: counts and lines gathered from "hub_notify_message" and
// "chat_unread" events into one Hub notification. This class holds the state and makes the
// decisions; the service owns the notify timer and talks to the platform.
//
// It counts what arrived while it was kept (from one clear() to the next), each message once.
// Two reports tell of a chat's new messages: one "hub_notify_message" per message the backend
// notifies about, and the chat's unread count, whose rises count too (a muted chat has no
// notices). A chat's first count here may hold messages older than the summary, which do not
// count: the backend tells with each count how many of it have just arrived ("new_unread",
// the rise over the count it knew), so of a chat's first count only those count and the rest
// is the chat's base; later, every rise above the last count counts. The two reports of one
// message come in either order (a notice waits while the backend fetches a chat it did not
// know, its count does not), so each chat pairs notices with unread rises: a notice without an
// unpaired rise counts, and so does a rise beyond the unpaired notices; a chat's first count
// pairs its new messages with the notices already seen. Every chat with an id counts as a
// chat; only chats with positive ids (private ones) get lines.
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>

namespace corvid::service {

struct HubSummaryLine {
    qint64 chatId = 0;
    qint64 date = 0;  // unix seconds, 0 when the event had none
    QString text;
};

struct HubSummaryTimings {
    int coalesceMs = 5000;
    int minIntervalMs = 5000;
    int detailWaitMs = 8000;
    int detailRecheckMs = 750;
    int duplicateWindowMs = 2000;
};

class HubSummary {
public:
    static constexpr int kMaxStoredLines = 100;
    static constexpr int kMaxBodyLines = 15;
    static constexpr int kMaxBodyLinesPerChat = 5;
    static constexpr int kMaxLineChars = 180;

    explicit HubSummary(HubSummaryTimings timings = {}) : timings_(timings) {}

    // Each returns true when the notify timer should be armed (see armDelayMs).
    bool enqueueMessage(const QVariantMap &event, qint64 nowMs, bool enabled, bool uiActive);
    // `newUnread`: how many of `count` have just arrived, as the backend tells it (0: none said).
    bool applyChatUnread(qint64 chatId, int count, int newUnread, qint64 nowMs, bool enabled, bool uiActive);
    // Events the push relay reported: counted, without lines (the relay sends no texts here).
    bool enqueueRelayEvents(qint64 count, qint64 nowMs);

    // Delay for arming an idle notify timer: the coalescing delay, pushed back to keep the
    // minimum interval after the last summary; 0 to 3600000 ms.
    qint64 armDelayMs(qint64 nowMs) const;

    struct Decision {
        enum Kind { Nothing, Rearm, RecheckDetail, SkipDuplicate, Suppressed, Post };
        Kind kind = Nothing;
        qint64 delayMs = 0;       // Rearm, RecheckDetail
        QString body;             // Post, SkipDuplicate, Suppressed
        qint64 timestampSec = 0;  // Post: newest message date, 0 for "now"
    };
    // The notify timer fired.
    Decision takeDue(qint64 nowMs, bool enabled, bool uiActive, bool uiAlive);
    // After a successful post.
    void markPosted(qint64 nowMs, const QString &body);

    // START and STOP: empties lines, counts and unread tracking.
    void clear();
    // Drops what is due without posting (service disabled, START, STOP).
    void dropPending();
    void resetLastPost() { lastPostAt_ = 0; }

    static QString simplifyLine(const QString &text);

    qint64 pendingCount() const { return pendingCount_; }
    qint64 pendingUnreadTotal() const { return pendingUnreadTotal_; }
    int pendingUnreadChats() const { return pendingUnreadChats_.size(); }
    const QList<HubSummaryLine> &lines() const { return lines_; }
    qint64 messageCount() const { return messageCount_; }

private:
    QString buildBody(qint64 count, int chats, qint64 pending) const;
    void countNewInChat(qint64 chatId, qint64 n);
    void takeBackReadInChat(qint64 chatId, qint64 fall, int count);
    // New messages a count reported in the chat, less those its notices counted already.
    bool countUnreadRise(qint64 chatId, qint64 rise, qint64 nowMs);

    HubSummaryTimings timings_;
    qint64 pendingCount_ = 0;
    qint64 lastPostAt_ = 0;
    QSet<qint64> chatIds_;
    QList<HubSummaryLine> lines_;  // newest first
    qint64 newestDate_ = 0;
    qint64 messageCount_ = 0;
    QSet<qint64> notifiedChats_;          // chats of "hub_notify_message" events, any id but 0
    qint64 chatlessMessages_ = 0;         // "hub_notify_message" events with chat id 0
    QHash<qint64, int> unpairedNotices_;  // counted notices no unread rise has paired yet
    QHash<qint64, int> unpairedRises_;    // counted unread rises no notice has paired yet
    QHash<qint64, int> lastUnreadByChat_;
    // New messages by chat (notices and unread rises, each message once), less those read since.
    QHash<qint64, int> pendingUnreadByChat_;
    QSet<qint64> pendingUnreadChats_;
    qint64 pendingUnreadTotal_ = 0;
    qint64 firstPendingAt_ = 0;
    QString lastBody_;
    qint64 lastBodyAt_ = 0;
};

}  // namespace corvid::service
