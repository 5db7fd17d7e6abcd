#pragma once
// The three proxy probe runs (the sequential try over the public list, the next server after
// the one in use, the import of one confirmed link), the controller's record of the backend's
// proxy, and the six proxy events that move the runs on.
//
// A run first has the backend test a proxy ("proxy_test_mtproto", stage 0), then add and
// enable it ("proxy_try_mtproto", stage 1); only "proxy_try_added" with the backend's
// identifier counts as connected. Events are tied to runs by sequence number. A run that ends
// in stage 1 before the identifier arrived (failure, Stop, closing the page) leaves its number
// in ignoredProxyTestSeqs, so the late "proxy_try_added" removes the proxy again.
#include "proxy/proxy_candidate.h"
#include "ui_kit/part_context.h"

#include <QObject>
#include <QSet>
#include <QVariantMap>
#include <QVector>

#include <functional>

class QTimer;

struct ProxyTestRun {
    bool active = false;
    int index = 0;
    MtprotoProxyCandidate candidate;
    qint64 seq = 0;
    qint64 proxyId = 0;
    int stage = 0;
    QTimer *timer = nullptr;
};

struct ProxyStatus {
    bool known = false;
    bool enabled = false;
    qint64 proxyId = 0;
    QString server;
    int port = 0;
    QString serverKey;
};

class ProxyRuns : public QObject {
    Q_OBJECT
public:
    class Host {
    public:
        virtual SendResult sendLine(const QString &line) = 0;
        virtual void showToast(const QString &text) = 0;
        virtual void appendLog(const QString &text) = 0;
        virtual const QVector<MtprotoProxyCandidate> &publicProxyList() const = 0;
        // Redraws the proxy page's status text and list.
        virtual void updateProxyScreenText() = 0;

    protected:
        ~Host() = default;
    };

    static constexpr int kRunTimeoutMs = 12000;

    explicit ProxyRuns(Host &host, QObject *parent = nullptr);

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

    ProxyTestRun proxyTryRun;
    ProxyTestRun proxyNextRun;
    ProxyTestRun proxyImportRun;
    qint64 proxyTestSeq = 1;
    QSet<qint64> ignoredProxyTestSeqs;
    ProxyStatus proxyStatus;

private:
    void beginTest(ProxyTestRun &run, const MtprotoProxyCandidate &c,
                   const std::function<QString(qint64 seq)> &logLine);
    void restartTimer(ProxyTestRun &run);
    static void stopTimer(ProxyTestRun &run);
    void ensureTimer(ProxyTestRun &run, void (ProxyRuns::*onTimeout)());
    // A run abandoned in stage 1: its late "proxy_try_added" must take the proxy out again.
    bool forgetEnablingStage(ProxyTestRun &run);
    void setStatusFrom(const MtprotoProxyCandidate &c, qint64 proxyId);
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

    Host &m_host;
};
