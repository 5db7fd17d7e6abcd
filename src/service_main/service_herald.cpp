// The push relay client (herald mode): while the interface is not alive, the service long-polls
// the relay for the account's new events since its cursor and turns them into the Hub summary.
// The cursor survives restarts in "herald_since.txt"; errors back off exponentially; nothing is
// sent while offline. Replies are bounded (1 MiB) and parsed as JSON (herald_reply.h).
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <cstdlib>

#include "common/marker_file.h"
#include "service_main/corvid_headless_service.h"
#include "service_main/herald_reply.h"
#include "service_main/service_log.h"

namespace corvid::service {

namespace {
// While offline, the client sends nothing and checks again after about this long, with jitter.
constexpr qint64 kOfflineRetryMs = 60000;
// Each cursor advance restarts this single-shot delay, so a burst of advances ends in a single
// write of the last value.
constexpr qint64 kSinceFlushDelayMs = 5000;
// Steady advances would otherwise keep pushing the delayed write back forever: once the oldest
// unwritten advance is this old, the cursor is written at once.
constexpr qint64 kSinceFlushAtOnceMs = 60000;
// Unforced stats lines come at most once per this interval, just under half an hour.
constexpr qint64 kStatsIntervalMs = 1799999;
// A poll that never completes must not stop the client: it ends this long after the relay's
// own long-poll time.
constexpr int kPollGraceMs = 30000;
}  // namespace

// A cursor file that is missing, unreadable or unparsable leaves heraldSince as it was. Only 64
// bytes are read from it. The timers are single-shot, so every poll outcome picks its own next
// delay. The first poll goes out at once unless the interface is already alive.
void CorvidHeadlessService::startHeraldMode() {
    service_log("herald mode enabled; ZUVov backend disabled");
    networkAccessManager = new QNetworkAccessManager(this);
    quint64 since = 0;
    QFile cursor(dataPath("herald_since.txt"));
    if (cursor.open(QIODevice::ReadOnly) && parse_herald_since(cursor.read(64), &since)) {
        heraldSince = since;
        service_log("herald since loaded=%llu", static_cast<unsigned long long>(since));
    }
    // Seeds the std::rand that jitterDelayMs draws from, so retry delays differ between runs.
    std::srand(unsigned(corvid::wall_clock_ms()));
    heraldPollTimer.setSingleShot(true);
    connect(&heraldPollTimer, &QTimer::timeout, this, &CorvidHeadlessService::onHeraldTick);
    heraldSinceFlushTimer.setSingleShot(true);
    connect(&heraldSinceFlushTimer, &QTimer::timeout, this, &CorvidHeadlessService::onHeraldSinceFlush);
    eventsTailTimer.setInterval(config.scaled(750));
    connect(&eventsTailTimer, &QTimer::timeout, this, &CorvidHeadlessService::onEventsTailTick);
    eventsTailTimer.start();
    if (!uiAlive) scheduleHeraldPoll(0);
}

// The shared backend tick runs here only while enabled and in herald mode.
void CorvidHeadlessService::onEventsTailTick() {
    if (enabled && heraldMode()) onTick();
}

void CorvidHeadlessService::onHeraldTick() { pollHeraldMaybe(); }

// The tick's herald step: the interface coming alive pauses the relay, going away resumes it.
void CorvidHeadlessService::heraldTickStep() {
    // Acts only when liveness changes, so repeated ticks in the same state cost nothing.
    const bool alive = isUiAliveRecent();
    if (alive == uiAlive) return;
    uiAlive = alive;
    service_log("ui_alive_recent=%d", alive ? 1 : 0);
    if (!alive) {
        // The interface went away: polling resumes at once, unless the client is disabled, offline
        // or already has a poll out.
        if (enabled && networkOnline && !heraldPollInFlight) scheduleHeraldPoll(0);
        return;
    }
    // The interface is alive: the pending poll and any poll in flight both stop, so the relay is
    // not polled alongside the interface.
    heraldPollTimer.stop();
    abortHeraldPoll();
    // Pending summary state is dropped only when there is nothing in it to show.
    if (summary.messageCount() == 0 && summary.pendingUnreadTotal() == 0 && summary.lines().isEmpty()) {
        summary.dropPending();
        notifyTimer.stop();
    }
}

qint64 CorvidHeadlessService::jitterDelayMs(qint64 base) const {
    // The callback returns a value in [0, n]. n <= 0 gives 0, so the modulus is always at least 1.
    return jitter_delay_ms(base, [](qint64 n) { return n <= 0 ? 0 : qint64(std::rand() % (n + 1)); });
}

bool CorvidHeadlessService::heraldMayPoll() const { return enabled && heraldMode() && !heraldPollInFlight && !uiAlive; }

// Does nothing when polling is not allowed. Restarting the one timer means only one poll is ever
// pending. The scaled delay is clamped to [0, 600000] ms, so a scaled 900000 becomes 600000.
void CorvidHeadlessService::scheduleHeraldPoll(qint64 delayMs) {
    if (!heraldMayPoll()) return;
    heraldPollTimer.stop();
    heraldPollTimer.start(int(qBound<qint64>(0, config.scaled(delayMs), 600000)));
}

// heraldReply is cleared and the reply disconnected before abort(). The finished signal that
// abort() emits then no longer reaches onHeraldPollFinished, so nothing is counted or rescheduled.
void CorvidHeadlessService::abortHeraldPoll() {
    if (heraldReply) {
        QNetworkReply *reply = heraldReply;
        heraldReply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    heraldPollInFlight = false;
}

void CorvidHeadlessService::pollHeraldMaybe() {
    // A disabled client tears everything down: timer, poll, notification timer and the summary.
    if (!enabled) {
        heraldPollTimer.stop();
        abortHeraldPoll();
        notifyTimer.stop();
        summary.dropPending();
        summary.clear();
        return;
    }
    if (!heraldMode() || heraldPollInFlight || uiAlive) return;
    if (!networkOnline) {
        scheduleHeraldPoll(jitterDelayMs(kOfflineRetryMs));
        return;
    }
    // Counts every request sent. The very first one forces a stats line.
    ++heraldPollsStarted;
    heraldPollStartedAt = corvid::wall_clock_ms();
    if (heraldPollsStarted == 1) maybeLogHeraldStats("first_poll", true);

    QNetworkRequest request(
        QUrl(herald_poll_url(heraldConfig.pollUrl, heraldSince, heraldConfig.timeoutMs), QUrl::StrictMode));
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("nimbo-headless/0.1"));
    // Redirects are not followed. A 3xx status therefore reaches the finished handler as a non-200
    // and goes to backoff.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Transfer timeout is the relay's own timeout plus the grace, e.g. 25000 + 30000 = 55000 ms.
    request.setTransferTimeout(heraldConfig.timeoutMs + kPollGraceMs);
    // Tests trust their own relay's certificate authority on top of the system's.
    const QString extraCa = qEnvironmentVariable("CORVID_TLS_EXTRA_CA");
    if (!extraCa.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(QSslCertificate::fromPath(extraCa));
        request.setSslConfiguration(tls);
    }
    QNetworkReply *reply = networkAccessManager->get(request);
    heraldReply = reply;
    heraldPollInFlight = true;
    // A reply over the limit is cut off here and counted as not valid.
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64) {
        if (received > kMaxHeraldReplyBytes) {
            reply->setProperty("too_large", true);
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, &CorvidHeadlessService::onHeraldPollFinished);
}

// sender() is the reply that finished. Without one, only the in-flight flag is cleared.
void CorvidHeadlessService::onHeraldPollFinished() {
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply) {
        heraldPollInFlight = false;
        return;
    }
    // heraldReply is cleared only when it still points at this reply.
    if (reply == heraldReply) heraldReply = nullptr;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const int netError = int(reply->error());
    // The network layer's text names the URL, whose query may carry the relay's token.
    QString netErrorText = reply->errorString();
    // Both encodings of the query are replaced with "...", so the logged error text carries no
    // token.
    for (const QString &query : {reply->url().query(QUrl::FullyEncoded), reply->url().query(QUrl::FullyDecoded)})
        if (!query.isEmpty()) netErrorText.replace(query, QStringLiteral("..."));
    const bool tooLarge = reply->property("too_large").toBool();
    // At most one byte more than the limit is read from the body.
    const QByteArray body = tooLarge ? QByteArray() : reply->read(kMaxHeraldReplyBytes + 1);
    reply->deleteLater();
    heraldPollInFlight = false;
    // After a disable, no statistics are kept and no next poll is scheduled.
    if (!enabled) return;

    const qint64 now = corvid::wall_clock_ms();
    heraldLastPollMs = heraldPollStartedAt > 0 ? now - heraldPollStartedAt : 0;
    heraldLastStatusCode = status;
    heraldLastNetworkError = netError;
    // A cancellation while offline is not counted as an error: there is no backoff, only the
    // minute-long offline retry.
    if (!networkOnline && netError == QNetworkReply::OperationCanceledError) {
        scheduleHeraldPoll(jitterDelayMs(kOfflineRetryMs));
        return;
    }
    // A reply cut off for size skips this branch and is reported as invalid below.
    if (!tooLarge && (status != 200 || netError != QNetworkReply::NoError)) {
        ++heraldPollErrors;
        service_log("herald poll failed http=%d err=%d (%s)", status, netError, netErrorText.toUtf8().constData());
        maybeLogHeraldStats("poll_error", true);
        heraldBackoffStep();
        return;
    }
    // A reply that was too large is treated as invalid and keeps the current cursor.
    const HeraldReply parsed = tooLarge ? HeraldReply{false, QStringLiteral("reply too large"), 0, heraldSince}
                                        : parse_herald_reply(body, heraldSince);
    if (!parsed.valid) {
        ++heraldPollErrors;
        service_log("herald poll invalid json (%s)", parsed.error.toUtf8().constData());
        maybeLogHeraldStats("poll_ok_invalid_json", false);
        heraldBackoffStep();
        return;
    }
    ++heraldPollsOk;
    // Any valid reply resets the backoff, so the next error starts again from the first step.
    heraldBackoffMs = 0;
    // The cursor only moves forward; an equal or older cursor from the relay is ignored.
    if (parsed.cursor > heraldSince) {
        heraldSince = parsed.cursor;
        heraldSinceToWrite = heraldSince;
        // heraldSinceDirtyAt keeps the time of the first unwritten advance. With advances every 3
        // s, each restarts the 5 s timer until the one 60 s after the first is written at once.
        if (!heraldSinceDirty) heraldSinceDirtyAt = now;
        heraldSinceDirty = true;
        if (now - heraldSinceDirtyAt >= kSinceFlushAtOnceMs)
            flushHeraldSince(true);
        else
            heraldSinceFlushTimer.start(config.scaled(kSinceFlushDelayMs));
    }
    tailBackendEvents();
    if (parsed.count == 0) {
        // An empty reply counts as a timeout when it took within 1.5 s of the relay timeout. With
        // a timeout of 25000, a 24000 ms poll counts.
        if (heraldConfig.timeoutMs > 0 && heraldLastPollMs >= heraldConfig.timeoutMs - 1500) ++heraldPollTimeouts;
    } else {
        heraldEventsSeen += parsed.count;
        // Events add to the Hub summary only while the interface is not alive.
        if (!uiAlive) enqueueHeraldNotification(parsed.count);
    }
    maybeLogHeraldStats("poll_ok", false);
    // An empty reply starts the next long poll at once. After events, the client waits a jittered
    // pollDelayOnEventsMs.
    scheduleHeraldPoll(parsed.count == 0 ? 0 : jitterDelayMs(heraldConfig.pollDelayOnEventsMs));
}

// Each error grows the backoff through next_herald_backoff_ms. The poll is scheduled after a
// jittered share of it.
void CorvidHeadlessService::heraldBackoffStep() {
    heraldBackoffMs = next_herald_backoff_ms(heraldBackoffMs);
    const qint64 delay = jitterDelayMs(heraldBackoffMs);
    service_log("herald backoff_ms=%d next_poll_ms=%lld", heraldBackoffMs, static_cast<long long>(delay));
    scheduleHeraldPoll(delay);
}

void CorvidHeadlessService::enqueueHeraldNotification(quint64 count) {
    if (!enabled || count < 1) return;
    // The count is capped at 2^40 so it fits the signed argument. The notification timer is armed
    // only when the summary asks for it.
    if (summary.enqueueRelayEvents(qint64(qMin<quint64>(count, quint64(1) << 40)), corvid::wall_clock_ms()))
        armNotifyTimer();
}

void CorvidHeadlessService::onHeraldSinceFlush() { flushHeraldSince(true); }

// Unforced calls defer to a pending timer. The file gets the value saved at the last advance, with
// owner-only permissions. The dirty flag is cleared even when the write fails, so the cursor is
// written again only after the next advance.
void CorvidHeadlessService::flushHeraldSince(bool force) {
    if (!heraldSinceDirty) return;
    if (!force && heraldSinceFlushTimer.isActive()) return;
    heraldSinceFlushTimer.stop();
    QFile file(dataPath("herald_since.txt"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file.write(QByteArray::number(heraldSinceToWrite) + '\n');
        file.close();
    } else {
        service_log("herald since not written");
    }
    heraldSinceDirty = false;
    heraldSinceDirtyAt = 0;
    heraldSinceWrittenAt = corvid::wall_clock_ms();
}

// Going offline cancels everything and waits for the offline retry. Coming online resets the
// backoff and polls at once, but only in herald mode while the interface is not alive.
void CorvidHeadlessService::onHeraldOnlineChanged(bool online) {
    networkOnline = online;
    service_log("net onlineStateChanged=%d", online ? 1 : 0);
    if (!online) {
        heraldPollTimer.stop();
        abortHeraldPoll();
        if (heraldMode()) scheduleHeraldPoll(jitterDelayMs(kOfflineRetryMs));
        return;
    }
    if (heraldMode() && !uiAlive) {
        heraldBackoffMs = 0;
        if (!heraldPollInFlight) scheduleHeraldPoll(0);
    }
}

void CorvidHeadlessService::maybeLogHeraldStats(const char *reason, bool force) {
    const qint64 now = corvid::wall_clock_ms();
    // A heraldStatsLoggedAt of 0 means no line has been written yet, so the first call always
    // logs.
    if (!force && heraldStatsLoggedAt >= 1 && now - heraldStatsLoggedAt <= kStatsIntervalMs) return;
    heraldStatsLoggedAt = now;
    service_log(
        "herald stats reason=%s started=%llu ok=%llu timeout=%llu err=%llu events=%llu hub=%llu since=%llu "
        "backoff_ms=%d last_http=%d last_net=%d last_dur_ms=%lld timeout_ms=%d",
        reason, static_cast<unsigned long long>(heraldPollsStarted), static_cast<unsigned long long>(heraldPollsOk),
        static_cast<unsigned long long>(heraldPollTimeouts), static_cast<unsigned long long>(heraldPollErrors),
        static_cast<unsigned long long>(heraldEventsSeen), static_cast<unsigned long long>(hubSummariesPosted),
        static_cast<unsigned long long>(heraldSince), heraldBackoffMs, heraldLastStatusCode, heraldLastNetworkError,
        static_cast<long long>(heraldLastPollMs), heraldConfig.timeoutMs);
}

}  // namespace corvid::service
