/*
 * A long-poll client built around HeraldPollSchedule. Each public call and each poll outcome asks
 * the schedule for a Plan, and carryOut acts on it: it aborts the poll that is out and restarts
 * the single-shot poll timer. When the timer fires, the schedule's Due decides whether to send. A
 * finished reply either backs off or goes to handleAnswer, which raises the cursor, emits the
 * signals and plans the next poll. reply_ is the one poll out, and pollDeadline_ bounds how long
 * it may stay open.
 */
#include "service_main/push_relay_client.h"

#include "common/data_folder.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <cstdarg>
#include <cstdlib>

#include "common/marker_file.h"
#include "service_main/herald_reply.h"
#include "service_main/ui_markers.h"

namespace corvid::service {

namespace {
// std::rand() % (n + 1) spans 0..n inclusive: n = 4 gives 0 to 4. A zero or negative n gives 0.
qint64 randomUpTo(qint64 n) { return n <= 0 ? 0 : qint64(std::rand() % (n + 1)); }

QNetworkRequest pollRequest(const HeraldConfig &config, quint64 since) {
    QNetworkRequest request(QUrl(herald_poll_url(config.pollUrl, since, config.timeoutMs), QUrl::StrictMode));
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("nimbo-headless/0.1"));
    // Redirects are not followed, so a 3xx reply arrives with a status other than 200 and is
    // treated as a failed poll in onPollFinished.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Tests trust their own relay's certificate authority on top of the system's.
    const QString extraCa = qEnvironmentVariable("CORVID_TLS_EXTRA_CA");
    if (!extraCa.isEmpty()) {
        // The extra certificates are added to the default configuration, so the system's
        // authorities still apply.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(QSslCertificate::fromPath(extraCa));
        request.setSslConfiguration(tls);
    }
    return request;
}

// The network layer's text names the URL, whose query may carry the relay's token.
QString errorTextWithoutQuery(const QNetworkReply *reply) {
    QString text = reply->errorString();
    // Both the encoded and the decoded form of the query are replaced, since the error text may
    // carry either one.
    for (const QString &query : {reply->url().query(QUrl::FullyEncoded), reply->url().query(QUrl::FullyDecoded)})
        if (!query.isEmpty()) text.replace(query, QStringLiteral("..."));
    return text;
}
}  // namespace

PushRelayClient::PushRelayClient(const HeraldConfig &config, const ServiceConfig &service,
                                 QNetworkAccessManager *network, LogLine log, QObject *parent)
    : QObject(parent),
      config_(config),
      service_(service),
      network_(network),
      log_(std::move(log)),
      schedule_(config.pollDelayOnEventsMs, randomUpTo),
      cursor_(service.dataDir + QLatin1Char('/') + QLatin1String(data_folder::kRelayCursor)) {
    // Single-shot: every plan that polls restarts the timer with its own delay, so at most one
    // poll is pending.
    pollTimer_.setSingleShot(true);
    connect(&pollTimer_, &QTimer::timeout, this, &PushRelayClient::onPollTimer);
    // Qt's transfer timeout starts over with every byte, so a relay that trickles its reply
    // would hold one poll open for good; the deadline does not move.
    pollDeadline_.setSingleShot(true);
    connect(&pollDeadline_, &QTimer::timeout, this, &PushRelayClient::onPollDeadline);
    // Delays cursor writes that the store does not ask for at once; flushCursor stops this timer
    // whenever it writes earlier.
    cursorFlushTimer_.setSingleShot(true);
    connect(&cursorFlushTimer_, &QTimer::timeout, this, &PushRelayClient::flushCursor);
}

void PushRelayClient::log(const char *format, ...) const {
    va_list args;
    va_start(args, format);
    const QString line = QString::vasprintf(format, args);
    va_end(args);
    log_(line);
}

void PushRelayClient::start(bool uiAlive, bool online) {
    if (cursor_.load()) log("herald since loaded=%llu", static_cast<unsigned long long>(cursor_.since()));
    // Seeds std::rand for the randomUpTo draws handed to the schedule.
    std::srand(unsigned(corvid::wall_clock_ms()));
    carryOut(schedule_.start(uiAlive, online));
}

void PushRelayClient::stop() {
    carryOut(schedule_.stop());
    // A cursor that was raised but not written yet is written now, so the next start resumes from
    // it.
    if (cursor_.dirty()) flushCursor();
}

void PushRelayClient::restart() { carryOut(schedule_.restart()); }

void PushRelayClient::resume() { carryOut(schedule_.resume()); }

void PushRelayClient::setOnline(bool online) { carryOut(schedule_.setOnline(online)); }

void PushRelayClient::followUiAlive() {
    const bool alive = ui_alive_recent(service_.dataDir);
    // Only a change of the marker's state is logged, passed to the schedule and signalled.
    if (alive == schedule_.uiAlive()) return;
    log("ui_alive_recent=%d", alive ? 1 : 0);
    carryOut(schedule_.setUiAlive(alive));
    emit uiAliveChanged(alive);
}

void PushRelayClient::carryOut(const HeraldPollSchedule::Plan &plan) {
    // An abort stops the pending poll timer as well as the poll that is out.
    if (plan.abort) {
        pollTimer_.stop();
        abortPoll();
    }
    if (!plan.poll) return;
    pollTimer_.stop();
    // The delay is scaled and then bounded to 0..600000 ms: 5000 ms at a scale of 0.1 starts the
    // timer at 500.
    pollTimer_.start(int(qBound<qint64>(0, service_.scaled(plan.delayMs), 600000)));
}

// The reply is disconnected before the abort, so its finished signal never reaches onPollFinished.
// schedule_.ended() runs even when no poll was out.
void PushRelayClient::abortPoll() {
    pollDeadline_.stop();
    if (reply_) {
        QNetworkReply *reply = reply_;
        reply_ = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    schedule_.ended();
}

void PushRelayClient::onPollTimer() {
    switch (schedule_.due()) {
        case HeraldPollSchedule::Due::Stopped:
            pollTimer_.stop();
            abortPoll();
            // A stopped schedule drops any poll that is out and tells the owner, without sending.
            emit pollDueWhileStopped();
            return;
        case HeraldPollSchedule::Due::Skip:
            return;
        case HeraldPollSchedule::Due::Offline:
            // Offline, nothing is sent; the schedule plans the next check.
            carryOut(schedule_.offlineRetry());
            return;
        case HeraldPollSchedule::Due::Send:
            sendPoll();
            return;
    }
}

void PushRelayClient::sendPoll() {
    stats_.pollStarted(corvid::wall_clock_ms());
    if (stats_.firstPoll()) logStats("first_poll", true);
    QNetworkReply *reply = network_->get(pollRequest(config_, cursor_.since()));
    // reply_ is set before the schedule is told, so a later abortPoll or deadline finds this
    // reply.
    reply_ = reply;
    schedule_.sent();
    // The relay's own long-poll time is its to keep; only the grace after it is the service's
    // wait (and scaled with the others).
    pollDeadline_.start(int(
        qBound<qint64>(0, qint64(config_.timeoutMs) + service_.scaled(HeraldPollSchedule::kPollGraceMs), 2147483647)));
    // A reply over the limit is cut off here and counted as not valid.
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64) {
        // The abort ends the reply through finished; onPollFinished sees "too_large", reads no
        // body, and handleAnswer counts the reply as invalid.
        if (received > kMaxHeraldReplyBytes) {
            reply->setProperty("too_large", true);
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, &PushRelayClient::onPollFinished);
}

void PushRelayClient::onPollDeadline() {
    // The deadline can fire after the reply already finished and cleared reply_; then there is
    // nothing to abort.
    if (!reply_) return;
    // Ends as a failed poll (onPollFinished), reported as a time-out.
    reply_->setProperty("deadline_passed", true);
    reply_->abort();
}

void PushRelayClient::onPollFinished() {
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    // With no reply as the sender, the schedule is still told that the poll ended.
    if (!reply) {
        schedule_.ended();
        return;
    }
    // A reply other than reply_ still ends a poll in the schedule, but it leaves the current reply
    // and its deadline alone.
    if (reply == reply_) {
        reply_ = nullptr;
        pollDeadline_.stop();
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool deadlinePassed = reply->property("deadline_passed").toBool();
    // A deadline abort would report as canceled; it is reported as a time-out so that it is logged
    // and backed off as one.
    const int netError = deadlinePassed ? int(QNetworkReply::TimeoutError) : int(reply->error());
    const QString netErrorText =
        deadlinePassed ? QStringLiteral("no complete reply by the poll's deadline") : errorTextWithoutQuery(reply);
    const bool tooLarge = reply->property("too_large").toBool();
    // At most kMaxHeraldReplyBytes + 1 bytes are read, one byte past the limit.
    const QByteArray body = tooLarge ? QByteArray() : reply->read(kMaxHeraldReplyBytes + 1);
    reply->deleteLater();
    schedule_.ended();
    // Once the schedule is disabled, the outcome is discarded without stats, backoff or a new
    // plan.
    if (!schedule_.enabled()) return;

    const qint64 now = corvid::wall_clock_ms();
    stats_.pollEnded(now, status, netError);
    // A poll canceled while offline is not counted as a failure and gets no backoff.
    if (!schedule_.online() && netError == QNetworkReply::OperationCanceledError) {
        carryOut(schedule_.afterCanceledOffline());
        return;
    }
    // An oversized reply skips this branch although it was aborted, and is counted as invalid
    // JSON-side in handleAnswer.
    if (!tooLarge && (status != 200 || netError != QNetworkReply::NoError)) {
        stats_.countFailure();
        log("herald poll failed http=%d err=%d (%s)", status, netError, netErrorText.toUtf8().constData());
        logStats("poll_error", true);
        backoff(schedule_.afterFailure());
        return;
    }
    handleAnswer(body, tooLarge, now);
}

void PushRelayClient::handleAnswer(const QByteArray &body, bool tooLarge, qint64 now) {
    // An oversized reply becomes an invalid result that keeps the current cursor.
    const HeraldReply parsed = tooLarge ? HeraldReply{false, QStringLiteral("reply too large"), 0, cursor_.since()}
                                        : parse_herald_reply(body, cursor_.since());
    if (!parsed.valid) {
        stats_.countFailure();
        log("herald poll invalid json (%s)", parsed.error.toUtf8().constData());
        logStats("poll_ok_invalid_json", false);
        backoff(schedule_.afterFailure());
        return;
    }
    stats_.countAnswer(parsed.count, config_.timeoutMs);
    // The cursor only moves forward; raise decides whether the write happens now or after
    // kWriteDelayMs, scaled.
    if (parsed.cursor > cursor_.since()) {
        if (cursor_.raise(parsed.cursor, now) == HeraldCursorStore::Write::Now)
            flushCursor();
        else
            cursorFlushTimer_.start(service_.scaled(HeraldCursorStore::kWriteDelayMs));
    }
    emit answered();
    // Events are reported only when some came and the interface is not alive.
    if (parsed.count != 0 && !schedule_.uiAlive()) emit eventsArrived(parsed.count);
    // Planned after the signals: what their receivers changed (a STOP, the network) holds.
    const HeraldPollSchedule::Plan next = schedule_.afterAnswer(parsed.count);
    logStats("poll_ok", false);
    carryOut(next);
}

void PushRelayClient::backoff(const HeraldPollSchedule::Plan &plan) {
    log("herald backoff_ms=%d next_poll_ms=%lld", schedule_.backoffMs(), static_cast<long long>(plan.delayMs));
    carryOut(plan);
}

void PushRelayClient::flushCursor() {
    // This runs from the flush timer, from stop and from an immediate raise; a clean cursor makes
    // it a no-op.
    if (!cursor_.dirty()) return;
    cursorFlushTimer_.stop();
    if (!cursor_.write()) log("herald since not written");
}

void PushRelayClient::logStats(const char *reason, bool force) {
    // With force false, takeLine may return an empty line, and then nothing is logged.
    const QString line = stats_.takeLine(reason, force, corvid::wall_clock_ms(), cursor_.since(), schedule_.backoffMs(),
                                         config_.timeoutMs);
    if (!line.isEmpty()) log_(line);
}

}  // namespace corvid::service
