#pragma once
// What the push relay client counts and reports in its "herald stats" log line: polls started,
// valid replies, empty replies that took the relay's whole long-poll time, failures, events,
// Hub summaries posted, and the last poll's HTTP status, network error and duration. The line
// goes out when forced (the first poll, a failed one) and otherwise at most every half hour.
#include <QString>

namespace corvid::service {

class HeraldPollStats {
public:
    static constexpr qint64 kIntervalMs = 1799999;

    void pollStarted(qint64 nowMs);
    bool firstPoll() const { return started_ == 1; }
    // A poll ended, whatever its outcome.
    void pollEnded(qint64 nowMs, int httpStatus, int networkError);
    qint64 lastDurationMs() const { return lastDurationMs_; }
    void countFailure() { ++errors_; }
    // A valid reply with `events` events; an empty one that came no earlier than 1.5 s before
    // the relay's long-poll time `timeoutMs` ran out is a time-out.
    void countAnswer(quint64 events, int timeoutMs);
    void countHubSummary() { ++hubSummaries_; }

    // The line for this `reason`, or an empty text when it is not forced and the last one went
    // out within the interval.
    QString takeLine(const char *reason, bool force, qint64 nowMs, quint64 since, int backoffMs, int timeoutMs);

private:
    quint64 started_ = 0, ok_ = 0, timeouts_ = 0, errors_ = 0, events_ = 0, hubSummaries_ = 0;
    qint64 startedAt_ = 0, lastDurationMs_ = 0, loggedAt_ = 0;
    int lastHttpStatus_ = 0, lastNetworkError_ = 0;
};

}  // namespace corvid::service
