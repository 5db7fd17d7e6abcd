#pragma once
// The three proxy probe runs (the sequential try over the public list, the next server after
// the one in use, the import of one confirmed link), the controller's record of the backend's
// proxy, and the six proxy events that move the runs on.
//
// A run first has the backend test a proxy ("proxy_test_mtproto", stage 0), then add and
// enable it ("proxy_try_mtproto", stage 1); only "proxy_try_added" with the backend's
// identifier counts as connected. Events are tied to runs by sequence number. A run that ends
// in stage 1 before the identifier arrived (failure, Stop, closing the page) leaves its number
// with the probe (ProxyProbe), so the late "proxy_try_added" removes the proxy again.
//
// The list the try and next-server runs walk is the page's; the page redraws on stateChanged.
#include "proxy/proxy_candidate.h"
#include "proxy/proxy_probe.h"
#include "proxy/proxy_status.h"
#include "proxy/proxy_test_run.h"
#include "ui_kit/part_context.h"

#include <QObject>
#include <QVariantMap>
#include <QVector>

#include <functional>

class ProxyRuns : public QObject {
    Q_OBJECT
public:
    static constexpr int kRunTimeoutMs = ProxyTestRun::kTimeoutMs;

    // The public list stays the owner's; the runs read it as it is at each step.
    ProxyRuns(PartContext &context, const QVector<MtprotoProxyCandidate> &publicList, QObject *parent = nullptr);

    // The page's buttons.
    void onProxyTrySequential();
    void onProxyNextServer();
    void onProxyStop();
    void onProxyDisable();
    // A confirmed proxy link ("Enable" in the import dialog).
    void startProxyImportAttempt(const MtprotoProxyCandidate &candidate, const QString &reason);
    // Closing the page: the try and next-server runs stop as Stop does, the import run ends.
    void stopAllForClose();

    // The proxy events, with the event's value map.
    void handleProxyStateEvent(const QVariantMap &event);
    void handleProxyStateErrorEvent(const QVariantMap &event);
    void handleProxyTestOkEvent(const QVariantMap &event);
    void handleProxyTestErrorEvent(const QVariantMap &event);
    void handleProxyTryAddedEvent(const QVariantMap &event);
    void handleProxyTryErrorEvent(const QVariantMap &event);

    // The number of a stage-1 run abandoned before its proxy was named.
    bool isIgnoredProxyTestSeq(qint64 seq) const { return m_probe.isAbandoned(seq); }

    ProxyTestRun proxyTryRun;
    ProxyTestRun proxyNextRun;
    ProxyTestRun proxyImportRun;
    ProxyStatus proxyStatus;

signals:
    // The runs or the proxy status changed: the page redraws its status text and list.
    void stateChanged();

private:
    void beginTest(ProxyTestRun &run, const MtprotoProxyCandidate &c,
                   const std::function<QString(qint64 seq)> &logLine);
    void restartTimer(ProxyTestRun &run);
    const MtprotoProxyCandidate *listEntry(int index) const;
    // Stops the sequential try and the next-server run; true when one was enabling.
    bool stopTryAndNext(bool *anyStopped);

    void startProxyTryAttempt();
    void failAndAdvanceProxyTry(const QString &reason);
    void onProxyTryTimeout();
    void succeedProxyTry();

    void startProxyNextAttempt(int index);
    void failProxyNext(const QString &reason);
    void onProxyNextTimeout();
    void succeedProxyNext();
    void clearProxyNextState();

    void failProxyImport(const QString &reason);
    void onProxyImportTimeout();
    void succeedProxyImport();
    void clearProxyImportState();

    // The run an event of this stage and sequence number belongs to, in the order next
    // server, import, sequential try; null when none.
    ProxyTestRun *matchRun(const QVariantMap &event, int stage);
    void failMatched(ProxyTestRun *run, const QString &reason);

    PartContext &m_context;
    const QVector<MtprotoProxyCandidate> &m_list;
    ProxyProbe m_probe;
};
