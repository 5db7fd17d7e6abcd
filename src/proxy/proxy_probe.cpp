/*
 * Turns probe runs into numbered backend commands, so each reply can be matched to its attempt by
 * seq. It also remembers the seqs of enabling stages that were dropped before the backend reported
 * a proxy id, and consumes each one when its late add arrives.
 */
#include "proxy/proxy_probe.h"

#include "event_link/command_lines.h"
#include "proxy/proxy_runs.h"

// Every call takes a fresh number, so replies to the run's earlier attempt no longer match it.
void ProxyProbe::renumber(ProxyTestRun &run) {
    run.seq = m_nextSeq++;
    run.proxyId = 0;
    run.stage = 0;
}

void ProxyProbe::sendTest(const ProxyTestRun &run, const MtprotoProxyCandidate &c) {
    m_context.sendLine(corvid::commandLine(corvid::Command::ProxyTestMtproto, {run.seq, c.server, c.port, c.secret}));
}

void ProxyProbe::sendTrial(const ProxyTestRun &run, const MtprotoProxyCandidate &c) {
    m_context.sendLine(corvid::commandLine(corvid::Command::ProxyTryMtproto, {run.seq, c.server, c.port, c.secret}));
}

bool ProxyProbe::forgetEnablingStage(const ProxyTestRun &run) {
    if (!run.active || run.stage != 1) return false;
    if (run.proxyId >= 1) {
        m_context.sendLine(corvid::commandLine(corvid::Command::ProxyRemove, {run.proxyId}));
    } else if (run.seq >= 1) {
        m_abandoned.insert(run.seq);
    }
    return true;
}

bool ProxyProbe::undoLateAdd(qint64 seq, qint64 proxyId) {
    if (seq < 1 || proxyId < 1 || !m_abandoned.contains(seq)) return false;
    m_abandoned.remove(seq);
    m_context.sendLine(corvid::commandLine(corvid::Command::ProxyRemove, {proxyId}));
    return true;
}
