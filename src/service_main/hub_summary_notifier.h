#pragma once
// The new-messages summary in the Hub ("nimbo_hub_summary"): gathers what the events file and
// the push relay report into HubSummary, which decides; this class owns the notify timer and
// posts, replaces and deletes the Hub entry.
#include <QObject>
#include <QTimer>
#include <QVariantMap>

#include "service_main/hub_summary.h"

namespace corvid::service {

class HubSummaryNotifier : public QObject {
    Q_OBJECT
public:
    // `dataDir` holds the interface's markers and "hub_open.env"; `uiAlive`: the interface ran
    // when the service started.
    HubSummaryNotifier(HubSummaryTimings timings, const QString &dataDir, bool uiAlive, QObject *parent = nullptr);

    // A stopped service gathers nothing and posts nothing.
    void setEnabled(bool enabled) { enabled_ = enabled; }
    // The interface came alive or went away (push relay mode): once alive, a summary that
    // has gathered nothing yet drops what is due.
    void setUiAlive(bool alive);

    // What the events file reported.
    void addMessage(const QVariantMap &event, qint64 nowMs, bool uiActive);
    void addChatUnread(qint64 chatId, int count, int newUnread, qint64 nowMs, bool uiActive);
    // Events the push relay reported.
    void addRelayEvents(quint64 count);

    // START and STOP: nothing due, nothing gathered, no entry in the Hub; STOP also forgets
    // when the last summary went out (`forgetLastPost`).
    void reset(bool forgetLastPost);
    // A relay poll came due while the service was stopped: nothing due, nothing gathered; the
    // Hub entry stays.
    void dropGathered();

signals:
    void summaryPosted();

private:
    void armNotifyTimer();
    void onNotifyTimer();
    void postSummary(const QString &body, qint64 timestampSec);
    void deleteSummaryFromHub();

    const QString dataDir_;
    HubSummary summary_;
    QTimer notifyTimer_;
    bool enabled_ = true;
    bool uiAlive_ = false;
};

}  // namespace corvid::service
