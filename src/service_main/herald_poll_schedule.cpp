/*
 * Turns client events into Plans while tracking four flags and the backoff. start, stop, restart
 * and resume switch polling on or off. setUiAlive and setOnline pause or restart it. The caller
 * reports sent, ended and each outcome. Every plan asks for a poll only when mayPoll holds at that
 * moment.
 */
#include "service_main/herald_poll_schedule.h"

#include "service_main/herald_config.h"

namespace corvid::service {

HeraldPollSchedule::HeraldPollSchedule(int pollDelayOnEventsMs, std::function<qint64(qint64)> randomUpTo)
    : pollDelayOnEventsMs_(pollDelayOnEventsMs), randomUpTo_(std::move(randomUpTo)) {}

HeraldPollSchedule::Plan HeraldPollSchedule::pollIn(qint64 delayMs) const {
    Plan plan;
    // When polling is not allowed, the plan carries its delay but no poll, so the timer is not
    // restarted.
    plan.poll = mayPoll();
    plan.delayMs = delayMs;
    return plan;
}

qint64 HeraldPollSchedule::jitter(qint64 baseMs) const { return jitter_delay_ms(baseMs, randomUpTo_); }

HeraldPollSchedule::Plan HeraldPollSchedule::start(bool uiAlive, bool online) {
    uiAlive_ = uiAlive;
    online_ = online;
    return pollIn(0);
}

HeraldPollSchedule::Plan HeraldPollSchedule::stop() {
    enabled_ = false;
    // inFlight_ is cleared together with the abort, so a later resume or restart can poll without
    // waiting for ended().
    inFlight_ = false;
    Plan plan;
    plan.abort = true;
    return plan;
}

HeraldPollSchedule::Plan HeraldPollSchedule::restart() {
    backoffMs_ = 0;
    return resume();
}

HeraldPollSchedule::Plan HeraldPollSchedule::resume() {
    enabled_ = true;
    return pollIn(0);
}

HeraldPollSchedule::Plan HeraldPollSchedule::setUiAlive(bool alive) {
    uiAlive_ = alive;
    if (alive) {
        // The abort pauses polling; no timer is restarted until the interface goes away.
        inFlight_ = false;
        Plan plan;
        plan.abort = true;
        return plan;
    }
    // While offline nothing is started here; the next setOnline(true) polls.
    if (!online_) return Plan{};
    return pollIn(0);
}

HeraldPollSchedule::Plan HeraldPollSchedule::setOnline(bool online) {
    online_ = online;
    if (!online) {
        inFlight_ = false;
        Plan plan = offlineRetry();
        plan.abort = true;
        return plan;
    }
    // Back online while the interface is alive: nothing happens until setUiAlive(false).
    if (uiAlive_) return Plan{};
    backoffMs_ = 0;
    return pollIn(0);
}

HeraldPollSchedule::Due HeraldPollSchedule::due() const {
    if (!enabled_) return Due::Stopped;
    // Checked in order: a stopped service first, then a poll out or a live interface, then being
    // offline.
    if (inFlight_ || uiAlive_) return Due::Skip;
    if (!online_) return Due::Offline;
    return Due::Send;
}

HeraldPollSchedule::Plan HeraldPollSchedule::offlineRetry() const { return pollIn(jitter(kOfflineRetryMs)); }

HeraldPollSchedule::Plan HeraldPollSchedule::afterFailure() {
    backoffMs_ = next_herald_backoff_ms(backoffMs_);
    return pollIn(jitter(backoffMs_));
}

HeraldPollSchedule::Plan HeraldPollSchedule::afterAnswer(quint64 events) {
    backoffMs_ = 0;
    // An empty reply polls again at once; with the default 5000 ms, a reply with events polls
    // again after 4500..5500 ms.
    return pollIn(events == 0 ? 0 : jitter(pollDelayOnEventsMs_));
}

}  // namespace corvid::service
