/*
 * Collects counters for the relay's log line. pollStarted and pollEnded time each poll,
 * countAnswer and countFailure classify it, and takeLine formats every counter with the cursor,
 * backoff and timeout the caller passes, throttled by loggedAt_.
 */
#include "service_main/herald_poll_stats.h"

namespace corvid::service {

void HeraldPollStats::pollStarted(qint64 nowMs) {
    ++started_;
    startedAt_ = nowMs;
}

void HeraldPollStats::pollEnded(qint64 nowMs, int httpStatus, int networkError) {
    // A startedAt_ of 0 means no poll was started, giving a duration of 0.
    lastDurationMs_ = startedAt_ > 0 ? nowMs - startedAt_ : 0;
    lastHttpStatus_ = httpStatus;
    lastNetworkError_ = networkError;
}

void HeraldPollStats::countAnswer(quint64 events, int timeoutMs) {
    ++ok_;
    if (events == 0) {
        // With timeoutMs 300000, an empty reply after 298500 ms or more counts as a time-out; a
        // shorter empty reply counts only as ok.
        if (timeoutMs > 0 && lastDurationMs_ >= timeoutMs - 1500) ++timeouts_;
    } else {
        events_ += events;
    }
}

QString HeraldPollStats::takeLine(const char *reason, bool force, qint64 nowMs, quint64 since, int backoffMs,
                                  int timeoutMs) {
    // loggedAt_ 0 means nothing was logged yet, so the first call always gives a line; after that,
    // an unforced line waits until more than kIntervalMs (at least 1800000 ms) have passed.
    if (!force && loggedAt_ >= 1 && nowMs - loggedAt_ <= kIntervalMs) return QString();
    loggedAt_ = nowMs;
    return QString::asprintf(
        "herald stats reason=%s started=%llu ok=%llu timeout=%llu err=%llu events=%llu hub=%llu since=%llu "
        "backoff_ms=%d last_http=%d last_net=%d last_dur_ms=%lld timeout_ms=%d",
        reason, static_cast<unsigned long long>(started_), static_cast<unsigned long long>(ok_),
        static_cast<unsigned long long>(timeouts_), static_cast<unsigned long long>(errors_),
        static_cast<unsigned long long>(events_), static_cast<unsigned long long>(hubSummaries_),
        static_cast<unsigned long long>(since), backoffMs, lastHttpStatus_, lastNetworkError_,
        static_cast<long long>(lastDurationMs_), timeoutMs);
}

}  // namespace corvid::service
