#pragma once
// The push relay client (herald mode): while the interface is not alive, it long-polls the
// relay for the account's new events since its cursor and reports how many came, for the Hub
// summary. The cursor survives restarts (herald_cursor_store.h); errors back off and nothing
// is sent while offline (herald_poll_schedule.h); each poll ends at its deadline, the relay's
// long-poll time and a grace time, however slowly its reply comes; replies are bounded (1 MiB)
// and parsed as JSON (herald_reply.h); its counts go to the log (herald_poll_stats.h).
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

#include "service_main/herald_config.h"
#include "service_main/herald_cursor_store.h"
#include "service_main/herald_poll_schedule.h"
#include "service_main/herald_poll_stats.h"
#include "service_main/service_config.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace corvid::service {

class PushRelayClient : public QObject {
    Q_OBJECT
public:
    using LogLine = std::function<void(const QString &)>;

    // Polls `config`'s relay through the service's `network`; `service` gives the data folder
    // (the cursor file, the interface's markers) and the time scale; every log line goes to `log`.
    PushRelayClient(const HeraldConfig &config, const ServiceConfig &service, QNetworkAccessManager *network,
                    LogLine log, QObject *parent = nullptr);

    // Loads the cursor and polls at once unless the interface is alive (`uiAlive`); offline
    // (`online` false), the poll waits for the network.
    void start(bool uiAlive, bool online);
    // STOP: the poll out is aborted, none is sent, a raised cursor is written now.
    void stop();
    // START: the poll chain starts over, without backoff, with a poll at once.
    void restart();
    // The system start: polls at once.
    void resume();
    // The device's network state.
    void setOnline(bool online);
    // The tick: reads the interface's alive marker; the interface coming alive pauses the
    // client, going away resumes it.
    void followUiAlive();
    // The service posted a Hub summary (counted in the stats line).
    void countHubSummary() { stats_.countHubSummary(); }

signals:
    // A valid reply; the events file is read before the events are reported.
    void answered();
    // A reply reported this many events while the interface was not alive.
    void eventsArrived(quint64 count);
    // The interface's alive marker changed.
    void uiAliveChanged(bool alive);
    // A poll came due while the service was stopped: what the summary gathered goes.
    void pollDueWhileStopped();

private:
    void carryOut(const HeraldPollSchedule::Plan &plan);
    void onPollTimer();
    void sendPoll();
    void onPollDeadline();
    void abortPoll();
    void onPollFinished();
    void handleAnswer(const QByteArray &body, bool tooLarge, qint64 now);
    void backoff(const HeraldPollSchedule::Plan &plan);
    void flushCursor();
    void logStats(const char *reason, bool force);
    void log(const char *format, ...) const __attribute__((format(printf, 2, 3)));

    const HeraldConfig config_;
    const ServiceConfig service_;
    QNetworkAccessManager *const network_;
    const LogLine log_;
    HeraldPollSchedule schedule_;
    HeraldCursorStore cursor_;
    HeraldPollStats stats_;
    QTimer pollTimer_;
    QTimer pollDeadline_;
    QTimer cursorFlushTimer_;
    QPointer<QNetworkReply> reply_;
};

}  // namespace corvid::service
