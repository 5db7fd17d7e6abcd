/*
 * Drives three kinds of proxy probe runs: a sequential try from the first list entry, a
 * next-server run starting after the proxy in use, and an import of one given candidate. Each run
 * first has the backend test its proxy (stage 0). On a matching test-ok event it has the backend
 * add and enable the proxy (stage 1), and it ends on the added event, an error event or its timer.
 * Event handlers find the run by seq and stage through matchRun. Successful runs record the proxy
 * in proxyStatus and send ProxyGet to read back the backend's current proxy.
 */
#include "proxy/proxy_runs.h"

#include "event_link/command_lines.h"
#include "event_link/event_fields.h"
#include "ui_kit/display_cut.h"

using corvid::Command;
using corvid::EventMember;

namespace {

// Short label for toasts: server "a.example" with port 443 gives "a.example:443".
QString label_of(const MtprotoProxyCandidate &c) { return QStringLiteral("%1:%2").arg(c.server).arg(c.port); }

// Builds a failure reason from the event's code and message. With prefix "error", code 5 and no
// message it gives "error 5"; with message "x" it gives "error 5: x".
QString reason_text(const char *prefix, const QVariantMap &event) {
    const int code = corvid::eventInt32(event, EventMember::Code);
    const QString message = corvid::eventText(event, EventMember::Message);
    if (message.isEmpty()) return QStringLiteral("%1 %2").arg(QLatin1String(prefix)).arg(code);
    return QStringLiteral("%1 %2: %3").arg(QLatin1String(prefix)).arg(code).arg(message);
}

}  // namespace

ProxyRuns::ProxyRuns(PartContext &context, const QVector<MtprotoProxyCandidate> &publicList, QObject *parent)
    : QObject(parent), m_context(context), m_list(publicList), m_probe(context) {}

// -- Shared steps.

void ProxyRuns::restartTimer(ProxyTestRun &run) {
    // Picks the timeout handler by which member run was passed, so one helper serves all three.
    // Any run that is neither the try run nor the next run gets the import handler.
    void (ProxyRuns::*onTimeout)() = &run == &proxyTryRun    ? &ProxyRuns::onProxyTryTimeout
                                     : &run == &proxyNextRun ? &ProxyRuns::onProxyNextTimeout
                                                             : &ProxyRuns::onProxyImportTimeout;
    run.restartTimer(this, [this, onTimeout] { (this->*onTimeout)(); });
}

// The order matters. Renumbering first gives the log line and the test command the new seq, and it
// makes replies to the previous attempt stop matching. The timer starts last and bounds the wait
// for test-ok or test-error.
void ProxyRuns::beginTest(ProxyTestRun &run, const MtprotoProxyCandidate &c,
                          const std::function<QString(qint64 seq)> &logLine) {
    m_probe.renumber(run);
    m_context.appendLog(logLine(run.seq));
    m_probe.sendTest(run, c);
    restartTimer(run);
}

// Bounds-checked lookup. Null means the index is past the list, e.g. index 3 in a 3-entry list.
const MtprotoProxyCandidate *ProxyRuns::listEntry(int index) const {
    return index >= 0 && index < m_list.size() ? &m_list.at(index) : nullptr;
}

// Stops the try and next runs but leaves an import run alone. Returns whether either run was in
// stage 1, meaning the backend may have added a proxy, so the caller should resync. anyStopped,
// when given, reports whether either run was active.
bool ProxyRuns::stopTryAndNext(bool *anyStopped) {
    bool enabling = false;
    bool stopped = false;
    if (proxyTryRun.active) {
        m_context.appendLog(QStringLiteral("ui: proxy try stop"));
        // forgetEnablingStage must read the run's stage and ids before they are reset below.
        enabling |= m_probe.forgetEnablingStage(proxyTryRun);
        proxyTryRun.active = false;
        proxyTryRun.stage = 0;
        proxyTryRun.stopTimer();
        stopped = true;
    }
    if (proxyNextRun.active) {
        m_context.appendLog(QStringLiteral("ui: proxy next stop"));
        enabling |= m_probe.forgetEnablingStage(proxyNextRun);
        proxyNextRun.stopTimer();
        // Also zeroes index, seq, proxyId and stage, not just active.
        clearProxyNextState();
        stopped = true;
    }
    if (anyStopped) *anyStopped = stopped;
    return enabling;
}

// -- Sequential try.

void ProxyRuns::onProxyTrySequential() {
    m_context.appendLog(QStringLiteral("ui: proxy try sequential"));
    // A second start while running is refused rather than restarting from entry 0.
    if (proxyTryRun.active) {
        m_context.showToast(QStringLiteral("Proxy try is already running"));
        return;
    }
    if (m_list.isEmpty()) {
        m_context.showToast(QStringLiteral("Load proxy list first"));
        return;
    }
    proxyTryRun.index = 0;
    proxyTryRun.stage = 0;
    proxyTryRun.active = true;
    startProxyTryAttempt();
}

// Tests the entry at the current index. Once the index passes the end (e.g. index 5 of a 5-entry
// list), the run ends and reports that no proxy worked.
void ProxyRuns::startProxyTryAttempt() {
    if (!proxyTryRun.active) return;
    const int count = m_list.size();
    if (const MtprotoProxyCandidate *c = listEntry(proxyTryRun.index)) {
        const MtprotoProxyCandidate entry = *c;
        // The number is one-based for the log, so index 1 of 5 entries logs as "2/5".
        const int number = proxyTryRun.index + 1;
        beginTest(proxyTryRun, entry, [&](qint64) {
            return QStringLiteral("ui: proxy try %1/%2 %3:%4").arg(number).arg(count).arg(entry.server).arg(entry.port);
        });
        emit stateChanged();
        return;
    }
    proxyTryRun.active = false;
    proxyTryRun.stopTimer();
    emit stateChanged();
    m_context.showToast(QStringLiteral("No working proxy found"));
}

// A failure does not end the sequential try; it moves on to the next entry. If the failed attempt
// was in stage 1, the proxy it may have enabled is disabled first.
void ProxyRuns::failAndAdvanceProxyTry(const QString &reason) {
    if (!proxyTryRun.active) return;
    m_context.appendLog(QStringLiteral("ui: proxy try failed: %1").arg(reason.left(240)));
    proxyTryRun.stopTimer();
    if (m_probe.forgetEnablingStage(proxyTryRun)) m_context.sendLine(corvid::commandLine(Command::ProxyDisable));
    // startProxyTryAttempt renumbers the run, so late replies carrying the old seq are ignored.
    ++proxyTryRun.index;
    proxyTryRun.proxyId = 0;
    proxyTryRun.stage = 0;
    startProxyTryAttempt();
}

void ProxyRuns::onProxyTryTimeout() { failAndAdvanceProxyTry(QStringLiteral("timeout")); }

// Ends the run on the entry that succeeded. If the list no longer has that index, proxyStatus is
// left unchanged and a generic toast is shown.
void ProxyRuns::succeedProxyTry() {
    if (!proxyTryRun.active) return;
    proxyTryRun.active = false;
    proxyTryRun.stage = 0;
    proxyTryRun.stopTimer();
    QString label;
    if (const MtprotoProxyCandidate *c = listEntry(proxyTryRun.index)) {
        proxyStatus.setConnected(*c, proxyTryRun.proxyId);
        label = label_of(*c);
    }
    emit stateChanged();
    m_context.showToast(label.isEmpty() ? QStringLiteral("Proxy connected")
                                        : QStringLiteral("Proxy connected: %1").arg(label));
    // Reads back what the backend actually uses now.
    m_context.sendLine(corvid::commandLine(Command::ProxyGet));
}

// -- Next server.

void ProxyRuns::onProxyNextServer() {
    m_context.appendLog(QStringLiteral("ui: proxy next server"));
    if (m_list.isEmpty()) {
        m_context.showToast(QStringLiteral("Load proxy list first"));
        return;
    }
    int start = 0;
    // Starts after the enabled proxy and wraps around. With 4 entries and the current proxy at
    // index 3, start is 0; at index 1, start is 2. An unknown or unlisted current proxy starts at
    // 0.
    if (proxyStatus.known && proxyStatus.enabled && !proxyStatus.serverKey.isEmpty()) {
        const int i = findProxyIndexByServerKey(m_list, proxyStatus.serverKey);
        if (i >= 0) start = i + 1 < m_list.size() ? i + 1 : 0;
    }
    startProxyNextAttempt(start);
}

void ProxyRuns::startProxyNextAttempt(int index) {
    if (!listEntry(index)) {
        m_context.showToast(QStringLiteral("Load proxy list first"));
        return;
    }
    // A running sequential try gives way to the next-server run, but an import or another
    // next-server run blocks it instead.
    if (proxyTryRun.active) {
        if (stopTryAndNext(nullptr)) m_context.sendLine(corvid::commandLine(Command::ProxyGet));
        emit stateChanged();
    }
    if (proxyImportRun.active) {
        m_context.showToast(QStringLiteral("Proxy import is running"));
        return;
    }
    if (proxyNextRun.active) {
        m_context.showToast(QStringLiteral("Next server is already running"));
        return;
    }
    const MtprotoProxyCandidate entry = *listEntry(index);
    proxyNextRun.index = index;
    proxyNextRun.active = true;
    const int count = m_list.size();
    beginTest(proxyNextRun, entry, [&](qint64) {
        return QStringLiteral("ui: proxy next %1/%2 %3:%4").arg(index + 1).arg(count).arg(entry.server).arg(entry.port);
    });
    emit stateChanged();
    m_context.showToast(QStringLiteral("Testing proxy…"));
}

// Unlike the sequential try, a next-server failure ends the run. No ProxyDisable is sent here;
// only ProxyGet, to resync.
void ProxyRuns::failProxyNext(const QString &reason) {
    if (!proxyNextRun.active) return;
    m_context.appendLog(QStringLiteral("ui: proxy next failed: %1").arg(reason.left(240)));
    proxyNextRun.stopTimer();
    m_probe.forgetEnablingStage(proxyNextRun);
    clearProxyNextState();
    emit stateChanged();
    m_context.showToast(QStringLiteral("Next server failed: %1").arg(display_prefix(reason, 200)));
    m_context.sendLine(corvid::commandLine(Command::ProxyGet));
}

void ProxyRuns::onProxyNextTimeout() { failProxyNext(QStringLiteral("timeout")); }

void ProxyRuns::succeedProxyNext() {
    if (!proxyNextRun.active) return;
    proxyNextRun.stopTimer();
    QString label;
    if (const MtprotoProxyCandidate *c = listEntry(proxyNextRun.index)) {
        proxyStatus.setConnected(*c, proxyNextRun.proxyId);
        label = label_of(*c);
    }
    clearProxyNextState();
    emit stateChanged();
    m_context.showToast(label.isEmpty() ? QStringLiteral("Proxy connected")
                                        : QStringLiteral("Proxy connected: %1").arg(label));
    m_context.sendLine(corvid::commandLine(Command::ProxyGet));
}

void ProxyRuns::clearProxyNextState() {
    proxyNextRun.active = false;
    proxyNextRun.index = 0;
    proxyNextRun.seq = 0;
    proxyNextRun.proxyId = 0;
    proxyNextRun.stage = 0;
}

// -- Import.

void ProxyRuns::startProxyImportAttempt(const MtprotoProxyCandidate &c, const QString &reason) {
    // The candidate is rejected before any run is touched if its server or secret is blank, its
    // port is not positive, or its server or secret fails validation.
    if (c.server.trimmed().isEmpty() || c.port <= 0 || c.secret.trimmed().isEmpty() ||
        !proxy_server_is_valid(c.server) || !proxy_secret_is_valid(c.secret)) {
        m_context.showToast(QStringLiteral("Invalid proxy"));
        return;
    }
    // An import takes over from a sequential try, as the next-server run does.
    if (proxyTryRun.active) {
        if (stopTryAndNext(nullptr)) m_context.sendLine(corvid::commandLine(Command::ProxyGet));
        emit stateChanged();
    }
    // A new import replaces a running one. The old one is failed first, which disables its proxy
    // if it was in stage 1 and clears its state.
    if (proxyImportRun.active) failProxyImport(QStringLiteral("interrupted"));
    proxyImportRun.active = true;
    // The candidate is kept on the run because an import, unlike the other runs, is not looked up
    // in the list by index.
    proxyImportRun.candidate = c;
    beginTest(proxyImportRun, c, [&](qint64 seq) {
        return QStringLiteral("ui: proxy import start reason=%1 seq=%2 %3:%4")
            .arg(reason)
            .arg(seq)
            .arg(c.server)
            .arg(c.port);
    });
    m_context.showToast(QStringLiteral("Testing proxy…"));
}

void ProxyRuns::failProxyImport(const QString &reason) {
    if (!proxyImportRun.active) return;
    m_context.appendLog(QStringLiteral("ui: proxy import failed: %1").arg(reason.left(240)));
    proxyImportRun.stopTimer();
    if (m_probe.forgetEnablingStage(proxyImportRun)) m_context.sendLine(corvid::commandLine(Command::ProxyDisable));
    clearProxyImportState();
    m_context.showToast(QStringLiteral("Proxy failed: %1").arg(display_prefix(reason, 200)));
}

void ProxyRuns::onProxyImportTimeout() { failProxyImport(QStringLiteral("timeout")); }

void ProxyRuns::succeedProxyImport() {
    if (!proxyImportRun.active) return;
    proxyImportRun.stopTimer();
    const MtprotoProxyCandidate c = proxyImportRun.candidate;
    // The proxy is recorded only when the stored candidate still has a server and a port.
    if (!c.server.trimmed().isEmpty() && c.port > 0) proxyStatus.setConnected(c, proxyImportRun.proxyId);
    clearProxyImportState();
    emit stateChanged();
    m_context.showToast(QStringLiteral("Proxy connected: %1").arg(label_of(c)));
    m_context.sendLine(corvid::commandLine(Command::ProxyGet));
}

void ProxyRuns::clearProxyImportState() {
    proxyImportRun.active = false;
    proxyImportRun.seq = 0;
    proxyImportRun.proxyId = 0;
    proxyImportRun.stage = 0;
    proxyImportRun.candidate.clear();
}

// -- Stop, disable, close.

void ProxyRuns::onProxyStop() {
    bool stopped = false;
    // Stop leaves an import run going; only the try and next runs are stopped.
    const bool enabling = stopTryAndNext(&stopped);
    if (stopped) emit stateChanged();
    // A run stopped while the backend was adding its proxy: ask what is in use now.
    if (enabling) m_context.sendLine(corvid::commandLine(Command::ProxyGet));
}

// Stops all three runs without toasts or ProxyDisable. ProxyGet is sent only if one of them was in
// stage 1.
void ProxyRuns::stopAllForClose() {
    bool stopped = false;
    bool enabling = stopTryAndNext(&stopped);
    if (stopped) emit stateChanged();
    if (proxyImportRun.active) {
        proxyImportRun.stopTimer();
        enabling |= m_probe.forgetEnablingStage(proxyImportRun);
        clearProxyImportState();
    }
    if (enabling) m_context.sendLine(corvid::commandLine(Command::ProxyGet));
}

// Disabling always goes through: runs are stopped, ProxyDisable is sent, and proxyStatus is reset
// to its defaults with known set. ProxyGet then reads back the backend's state.
void ProxyRuns::onProxyDisable() {
    m_context.appendLog(QStringLiteral("ui: proxy disable"));
    bool stopped = false;
    stopTryAndNext(&stopped);
    if (stopped) emit stateChanged();
    if (proxyImportRun.active) {
        proxyImportRun.stopTimer();
        m_probe.forgetEnablingStage(proxyImportRun);
        clearProxyImportState();
    }
    m_context.sendLine(corvid::commandLine(Command::ProxyDisable));
    proxyStatus = ProxyStatus();
    proxyStatus.known = true;
    emit stateChanged();
    m_context.showToast(QStringLiteral("Proxy disabled"));
    m_context.sendLine(corvid::commandLine(Command::ProxyGet));
}

// -- Events.

ProxyTestRun *ProxyRuns::matchRun(const QVariantMap &event, int stage) {
    // A reply counts only for an active run whose seq and stage both match. A test-ok arriving
    // after the run reached stage 1, or a reply to an older seq, is dropped. A seq below 1 never
    // matches, because numbering starts at 1 and cleared runs hold 0.
    const qint64 seq = corvid::eventInt64(event, EventMember::Seq);
    if (seq < 1) return nullptr;
    // All seqs come from the one counter in m_probe, so at most one run can carry a given seq.
    for (ProxyTestRun *run : {&proxyNextRun, &proxyImportRun, &proxyTryRun})
        if (run->active && run->stage == stage && run->seq == seq) return run;
    return nullptr;
}

void ProxyRuns::failMatched(ProxyTestRun *run, const QString &reason) {
    if (run == &proxyNextRun) failProxyNext(reason);
    if (run == &proxyImportRun) failProxyImport(reason);
    if (run == &proxyTryRun) failAndAdvanceProxyTry(reason);
}

void ProxyRuns::handleProxyStateEvent(const QVariantMap &event) {
    proxyStatus.readStateEvent(event);
    emit stateChanged();
}

void ProxyRuns::handleProxyStateErrorEvent(const QVariantMap &event) {
    m_context.appendLog(QStringLiteral("ui: proxy_state_error code=%1 msg=%2")
                            .arg(corvid::eventInt32(event, EventMember::Code))
                            .arg(corvid::eventText(event, EventMember::Message).left(240)));
    emit stateChanged();
}

// Moves the matched run to stage 1 and sends the add-and-enable command under the same seq, so its
// added or error reply matches in stage 1. The import run uses its stored candidate. The other
// runs re-read the list at their index and fail with "bad_index" if the entry is gone.
void ProxyRuns::handleProxyTestOkEvent(const QVariantMap &event) {
    ProxyTestRun *run = matchRun(event, 0);
    if (!run) return;
    run->stage = 1;
    run->stopTimer();
    if (run == &proxyImportRun) {
        const MtprotoProxyCandidate c = run->candidate;
        m_context.appendLog(QStringLiteral("ui: proxy import test ok, enabling %1:%2").arg(c.server).arg(c.port));
        m_probe.sendTrial(*run, c);
        restartTimer(*run);
        m_context.showToast(QStringLiteral("Enabling proxy…"));
        return;
    }
    // For the sequential try, failMatched moves on to the next entry rather than stopping.
    const MtprotoProxyCandidate *entry = listEntry(run->index);
    if (!entry) {
        failMatched(run, QStringLiteral("bad_index"));
        emit stateChanged();
        return;
    }
    const MtprotoProxyCandidate c = *entry;
    const bool next = run == &proxyNextRun;
    m_context.appendLog((next ? QStringLiteral("ui: proxy next test ok, enabling %1:%2")
                              : QStringLiteral("ui: proxy test ok, enabling %1:%2"))
                            .arg(c.server)
                            .arg(c.port));
    m_probe.sendTrial(*run, c);
    restartTimer(*run);
    if (next) m_context.showToast(QStringLiteral("Enabling proxy…"));
    emit stateChanged();
}

void ProxyRuns::handleProxyTestErrorEvent(const QVariantMap &event) {
    if (ProxyTestRun *run = matchRun(event, 0)) failMatched(run, reason_text("test error", event));
}

// Ids below 1 are read as missing.
void ProxyRuns::handleProxyTryAddedEvent(const QVariantMap &event) {
    const qint64 seq = corvid::eventInt64(event, EventMember::Seq);
    const qint64 proxyId = corvid::eventInt64(event, EventMember::ProxyId);
    // Checked first: a run abandoned in stage 1 has already been reset, so only the abandoned set
    // can claim its proxy, which is then removed.
    if (m_probe.undoLateAdd(seq, proxyId)) return;
    // An added event without a proxy id leaves the run waiting for its timer.
    if (proxyId < 1) return;
    ProxyTestRun *run = matchRun(event, 1);
    if (!run) return;
    run->proxyId = proxyId;
    if (run == &proxyNextRun) succeedProxyNext();
    if (run == &proxyImportRun) succeedProxyImport();
    if (run == &proxyTryRun) {
        emit stateChanged();
        succeedProxyTry();
    }
}

// An error in stage 1 fails the run the same way a test error does, with the reason built from the
// event's code and message.
void ProxyRuns::handleProxyTryErrorEvent(const QVariantMap &event) {
    if (ProxyTestRun *run = matchRun(event, 1)) failMatched(run, reason_text("error", event));
}
