#pragma once
// When the push relay client polls: it polls while the service is started and the interface is
// not alive, one poll at a time; an offline device retries after a minute and polls at once
// when it is back, errors back off (herald_config.h), a reply with events waits a little before
// the next poll and an empty one polls again at once. Every wait but the immediate one is
// jittered. A poll ends at its own deadline, however its reply trickles in. Pure decisions with the
// randomness passed in; PushRelayClient carries them out with its timer and requests, as the
// service does for HubSummary.
#include <QtGlobal>

#include <functional>

namespace corvid::service {

class HeraldPollSchedule {
public:
    static constexpr qint64 kOfflineRetryMs = 60000;
    // A poll that has not completed this long after the relay's own long-poll time is given up.
    static constexpr qint64 kPollGraceMs = 30000;

    // What the client does next.
    struct Plan {
        bool abort = false;  // stop the poll timer and abort the poll that is out
        bool poll = false;   // then (re)start the poll timer
        qint64 delayMs = 0;  // with this wait, in design ms
    };

    // `pollDelayOnEventsMs`: the wait after a reply with events; `randomUpTo(n)` gives 0..n.
    HeraldPollSchedule(int pollDelayOnEventsMs, std::function<qint64(qint64)> randomUpTo);

    bool enabled() const { return enabled_; }
    bool uiAlive() const { return uiAlive_; }
    bool online() const { return online_; }
    bool inFlight() const { return inFlight_; }
    int backoffMs() const { return backoffMs_; }

    // The client starts; `uiAlive`: the interface runs already; `online`: the device's state.
    Plan start(bool uiAlive, bool online = true);
    // STOP; START (the poll chain starts over: no backoff, a poll at once); the system start
    // (a poll at once, the backoff stays).
    Plan stop();
    Plan restart();
    Plan resume();
    // The interface came alive (polling pauses) or went away (it resumes).
    Plan setUiAlive(bool alive);
    // The device went offline (the poll out is given up) or came back (at once, without backoff).
    Plan setOnline(bool online);

    enum class Due {
        Stopped,  // the service is stopped: abort, nothing gathered stays
        Skip,     // a poll is out or the interface is alive
        Offline,  // not now: offlineRetry()
        Send,     // poll now: sent()
    };
    // The poll timer fired.
    Due due() const;
    Plan offlineRetry() const;
    void sent() { inFlight_ = true; }
    // The poll out finished or was aborted.
    void ended() { inFlight_ = false; }

    // After the poll that ended: the network went away under it; it failed or its reply was
    // not valid (one backoff step); a valid reply with `events` events (the backoff is cleared).
    Plan afterCanceledOffline() const { return offlineRetry(); }
    Plan afterFailure();
    Plan afterAnswer(quint64 events);

private:
    bool mayPoll() const { return enabled_ && !inFlight_ && !uiAlive_; }
    Plan pollIn(qint64 delayMs) const;
    qint64 jitter(qint64 baseMs) const;

    const int pollDelayOnEventsMs_;
    const std::function<qint64(qint64)> randomUpTo_;
    bool enabled_ = true;
    bool uiAlive_ = false;
    bool online_ = true;
    bool inFlight_ = false;
    int backoffMs_ = 0;
};

}  // namespace corvid::service
