#pragma once
// The backend's side of the proxy probe runs: the numbered commands that test a proxy
// ("proxy_test_mtproto <seq> ...", stage 0) and add and enable it ("proxy_try_mtproto <seq>
// ...", stage 1), and the numbers of enabling stages that were abandoned before the backend
// named the added proxy, so that their late "proxy_try_added" takes the proxy out again.
#include "proxy/proxy_candidate.h"
#include "ui_kit/part_context.h"

#include <QSet>

struct ProxyTestRun;

class ProxyProbe {
public:
    explicit ProxyProbe(PartContext &context) : m_context(context) {}

    // Gives the run the next number, back in stage 0 without a proxy id.
    void renumber(ProxyTestRun &run);
    // Has the backend test the run's proxy (stage 0).
    void sendTest(const ProxyTestRun &run, const MtprotoProxyCandidate &candidate);
    // Has the backend add and enable the run's proxy (stage 1).
    void sendTrial(const ProxyTestRun &run, const MtprotoProxyCandidate &candidate);
    // A run abandoned in stage 1: a proxy already added is removed now, else its number is
    // kept for the late add. False (nothing done) for a run not in stage 1.
    bool forgetEnablingStage(const ProxyTestRun &run);
    // A "proxy_try_added" of an abandoned number removes its proxy (once); true when it was
    // one.
    bool undoLateAdd(qint64 seq, qint64 proxyId);

    qint64 nextSeq() const { return m_nextSeq; }
    bool isAbandoned(qint64 seq) const { return m_abandoned.contains(seq); }

private:
    PartContext &m_context;
    qint64 m_nextSeq = 1;
    QSet<qint64> m_abandoned;
};
