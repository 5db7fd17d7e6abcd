#include "proxy/proxy_runs.h"

#include <QTimer>

namespace {

QString run_line(const char *word, qint64 seq, const MtprotoProxyCandidate &c) {
    return QStringLiteral("%1 %2 %3 %4 %5").arg(QLatin1String(word)).arg(seq).arg(c.server).arg(c.port).arg(c.secret);
}

QString label_of(const MtprotoProxyCandidate &c) { return QStringLiteral("%1:%2").arg(c.server).arg(c.port); }

QString reason_text(const char *prefix, const QVariantMap &event) {
    const int code = event.value(QStringLiteral("code")).toInt();
    const QString message = event.value(QStringLiteral("message")).toString();
    if (message.isEmpty()) return QStringLiteral("%1 %2").arg(QLatin1String(prefix)).arg(code);
    return QStringLiteral("%1 %2: %3").arg(QLatin1String(prefix)).arg(code).arg(message);
}

}  // namespace

ProxyRuns::ProxyRuns(Host &host, QObject *parent) : QObject(parent), m_host(host) {}

// -- Shared steps.

void ProxyRuns::ensureTimer(ProxyTestRun &run, void (ProxyRuns::*onTimeout)()) {
    if (run.timer) return;
    run.timer = new QTimer(this);
    run.timer->setSingleShot(true);
    run.timer->setInterval(kRunTimeoutMs);
    connect(run.timer, &QTimer::timeout, this, onTimeout);
}

void ProxyRuns::restartTimer(ProxyTestRun &run) {
    if (&run == &proxyTryRun) ensureTimer(run, &ProxyRuns::onProxyTryTimeout);
    if (&run == &proxyNextRun) ensureTimer(run, &ProxyRuns::onProxyNextTimeout);
    if (&run == &proxyImportRun) ensureTimer(run, &ProxyRuns::onProxyImportTimeout);
    run.timer->start(kRunTimeoutMs);
}

void ProxyRuns::stopTimer(ProxyTestRun &run) {
    if (run.timer) run.timer->stop();
}

void ProxyRuns::beginTest(ProxyTestRun &run, const MtprotoProxyCandidate &c,
                          const std::function<QString(qint64 seq)> &logLine) {
    run.seq = proxyTestSeq++;
    run.proxyId = 0;
    run.stage = 0;
    m_host.appendLog(logLine(run.seq));
    m_host.sendLine(run_line("proxy_test_mtproto", run.seq, c));
    restartTimer(run);
}

bool ProxyRuns::forgetEnablingStage(ProxyTestRun &run) {
    if (!run.active || run.stage != 1) return false;
    if (run.proxyId >= 1) {
        m_host.sendLine(QStringLiteral("proxy_remove %1").arg(run.proxyId));
    } else if (run.seq >= 1) {
        ignoredProxyTestSeqs.insert(run.seq);
    }
    return true;
}

void ProxyRuns::setStatusFrom(const MtprotoProxyCandidate &c, qint64 proxyId) {
    proxyStatus.known = true;
    proxyStatus.enabled = true;
    proxyStatus.proxyId = proxyId;
    proxyStatus.server = c.server;
    proxyStatus.port = c.port;
    proxyStatus.serverKey = proxyServerKey(c.server, c.port);
}

const MtprotoProxyCandidate *ProxyRuns::listEntry(int index) const {
    const auto &list = m_host.publicProxyList();
    return index >= 0 && index < list.size() ? &list.at(index) : nullptr;
}

bool ProxyRuns::stopTryAndNext(bool *anyStopped) {
    bool enabling = false;
    bool stopped = false;
    if (proxyTryRun.active) {
        m_host.appendLog(QStringLiteral("ui: proxy try stop\n"));
        enabling |= forgetEnablingStage(proxyTryRun);
        proxyTryRun.active = false;
        proxyTryRun.stage = 0;
        stopTimer(proxyTryRun);
        stopped = true;
    }
    if (proxyNextRun.active) {
        m_host.appendLog(QStringLiteral("ui: proxy next stop\n"));
        enabling |= forgetEnablingStage(proxyNextRun);
        stopTimer(proxyNextRun);
        clearProxyNextState();
        stopped = true;
    }
    if (anyStopped) *anyStopped = stopped;
    return enabling;
}

// -- Sequential try.

void ProxyRuns::onProxyTrySequential() {
    m_host.appendLog(QStringLiteral("ui: proxy try sequential\n"));
    if (proxyTryRun.active) {
        m_host.showToast(QStringLiteral("Proxy try is already running"));
        return;
    }
    if (m_host.publicProxyList().isEmpty()) {
        m_host.showToast(QStringLiteral("Load proxy list first"));
        return;
    }
    proxyTryRun.index = 0;
    proxyTryRun.stage = 0;
    proxyTryRun.active = true;
    startProxyTryAttempt();
}

void ProxyRuns::startProxyTryAttempt() {
    if (!proxyTryRun.active) return;
    const int count = m_host.publicProxyList().size();
    if (const MtprotoProxyCandidate *c = listEntry(proxyTryRun.index)) {
        const MtprotoProxyCandidate entry = *c;
        const int number = proxyTryRun.index + 1;
        beginTest(proxyTryRun, entry, [&](qint64) {
            return QStringLiteral("ui: proxy try %1/%2 %3:%4\n")
                .arg(number)
                .arg(count)
                .arg(entry.server)
                .arg(entry.port);
        });
        m_host.updateProxyScreenText();
        return;
    }
    proxyTryRun.active = false;
    stopTimer(proxyTryRun);
    m_host.updateProxyScreenText();
    m_host.showToast(QStringLiteral("No working proxy found"));
}

void ProxyRuns::failAndAdvanceProxyTry(const QString &reason) {
    if (!proxyTryRun.active) return;
    m_host.appendLog(QStringLiteral("ui: proxy try failed: %1\n").arg(reason.left(240)));
    stopTimer(proxyTryRun);
    if (forgetEnablingStage(proxyTryRun)) m_host.sendLine(QStringLiteral("proxy_disable"));
    ++proxyTryRun.index;
    proxyTryRun.proxyId = 0;
    proxyTryRun.stage = 0;
    startProxyTryAttempt();
}

void ProxyRuns::onProxyTryTimeout() { failAndAdvanceProxyTry(QStringLiteral("timeout")); }

void ProxyRuns::succeedProxyTry() {
    if (!proxyTryRun.active) return;
    proxyTryRun.active = false;
    proxyTryRun.stage = 0;
    stopTimer(proxyTryRun);
    QString label;
    if (const MtprotoProxyCandidate *c = listEntry(proxyTryRun.index)) {
        setStatusFrom(*c, proxyTryRun.proxyId);
        label = label_of(*c);
    }
    m_host.updateProxyScreenText();
    m_host.showToast(label.isEmpty() ? QStringLiteral("Proxy connected")
                                     : QStringLiteral("Proxy connected: %1").arg(label));
    m_host.sendLine(QStringLiteral("proxy_get"));
}

// -- Next server.

void ProxyRuns::onProxyNextServer() {
    m_host.appendLog(QStringLiteral("ui: proxy next server\n"));
    const auto &list = m_host.publicProxyList();
    if (list.isEmpty()) {
        m_host.showToast(QStringLiteral("Load proxy list first"));
        return;
    }
    int start = 0;
    if (proxyStatus.known && proxyStatus.enabled && !proxyStatus.serverKey.isEmpty()) {
        const int i = findProxyIndexByServerKey(list, proxyStatus.serverKey);
        if (i >= 0) start = i + 1 < list.size() ? i + 1 : 0;
    }
    startProxyNextAttempt(start);
}

void ProxyRuns::startProxyNextAttempt(int index) {
    if (!listEntry(index)) {
        m_host.showToast(QStringLiteral("Load proxy list first"));
        return;
    }
    if (proxyTryRun.active) {
        if (stopTryAndNext(nullptr)) m_host.sendLine(QStringLiteral("proxy_get"));
        m_host.updateProxyScreenText();
    }
    if (proxyImportRun.active) {
        m_host.showToast(QStringLiteral("Proxy import is running"));
        return;
    }
    if (proxyNextRun.active) {
        m_host.showToast(QStringLiteral("Next server is already running"));
        return;
    }
    const MtprotoProxyCandidate entry = *listEntry(index);
    proxyNextRun.index = index;
    proxyNextRun.active = true;
    const int count = m_host.publicProxyList().size();
    beginTest(proxyNextRun, entry, [&](qint64) {
        return QStringLiteral("ui: proxy next %1/%2 %3:%4\n")
            .arg(index + 1)
            .arg(count)
            .arg(entry.server)
            .arg(entry.port);
    });
    m_host.updateProxyScreenText();
    m_host.showToast(QStringLiteral("Testing proxy…"));
}

void ProxyRuns::failProxyNext(const QString &reason) {
    if (!proxyNextRun.active) return;
    m_host.appendLog(QStringLiteral("ui: proxy next failed: %1\n").arg(reason.left(240)));
    stopTimer(proxyNextRun);
    forgetEnablingStage(proxyNextRun);
    clearProxyNextState();
    m_host.updateProxyScreenText();
    m_host.showToast(QStringLiteral("Next server failed: %1").arg(reason.left(200)));
    m_host.sendLine(QStringLiteral("proxy_get"));
}

void ProxyRuns::onProxyNextTimeout() { failProxyNext(QStringLiteral("timeout")); }

void ProxyRuns::succeedProxyNext() {
    if (!proxyNextRun.active) return;
    stopTimer(proxyNextRun);
    QString label;
    if (const MtprotoProxyCandidate *c = listEntry(proxyNextRun.index)) {
        setStatusFrom(*c, proxyNextRun.proxyId);
        label = label_of(*c);
    }
    clearProxyNextState();
    m_host.updateProxyScreenText();
    m_host.showToast(label.isEmpty() ? QStringLiteral("Proxy connected")
                                     : QStringLiteral("Proxy connected: %1").arg(label));
    m_host.sendLine(QStringLiteral("proxy_get"));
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
    if (c.server.trimmed().isEmpty() || c.port <= 0 || c.secret.trimmed().isEmpty() ||
        !proxy_server_is_valid(c.server) || !proxy_secret_is_valid(c.secret)) {
        m_host.showToast(QStringLiteral("Invalid proxy"));
        return;
    }
    if (proxyTryRun.active) {
        if (stopTryAndNext(nullptr)) m_host.sendLine(QStringLiteral("proxy_get"));
        m_host.updateProxyScreenText();
    }
    if (proxyImportRun.active) failProxyImport(QStringLiteral("interrupted"));
    proxyImportRun.active = true;
    proxyImportRun.candidate = c;
    beginTest(proxyImportRun, c, [&](qint64 seq) {
        return QStringLiteral("ui: proxy import start reason=%1 seq=%2 %3:%4\n")
            .arg(reason)
            .arg(seq)
            .arg(c.server)
            .arg(c.port);
    });
    m_host.showToast(QStringLiteral("Testing proxy…"));
}

void ProxyRuns::failProxyImport(const QString &reason) {
    if (!proxyImportRun.active) return;
    m_host.appendLog(QStringLiteral("ui: proxy import failed: %1\n").arg(reason.left(240)));
    stopTimer(proxyImportRun);
    if (forgetEnablingStage(proxyImportRun)) m_host.sendLine(QStringLiteral("proxy_disable"));
    clearProxyImportState();
    m_host.showToast(QStringLiteral("Proxy failed: %1").arg(reason.left(200)));
}

void ProxyRuns::onProxyImportTimeout() { failProxyImport(QStringLiteral("timeout")); }

void ProxyRuns::succeedProxyImport() {
    if (!proxyImportRun.active) return;
    stopTimer(proxyImportRun);
    const MtprotoProxyCandidate c = proxyImportRun.candidate;
    if (!c.server.trimmed().isEmpty() && c.port > 0) setStatusFrom(c, proxyImportRun.proxyId);
    clearProxyImportState();
    m_host.updateProxyScreenText();
    m_host.showToast(QStringLiteral("Proxy connected: %1").arg(label_of(c)));
    m_host.sendLine(QStringLiteral("proxy_get"));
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
    const bool enabling = stopTryAndNext(&stopped);
    if (stopped) m_host.updateProxyScreenText();
    // A run stopped while the backend was adding its proxy: ask what is in use now.
    if (enabling) m_host.sendLine(QStringLiteral("proxy_get"));
}

void ProxyRuns::stopAllForClose() {
    bool stopped = false;
    bool enabling = stopTryAndNext(&stopped);
    if (stopped) m_host.updateProxyScreenText();
    if (proxyImportRun.active) {
        stopTimer(proxyImportRun);
        enabling |= forgetEnablingStage(proxyImportRun);
        clearProxyImportState();
    }
    if (enabling) m_host.sendLine(QStringLiteral("proxy_get"));
}

void ProxyRuns::onProxyDisable() {
    m_host.appendLog(QStringLiteral("ui: proxy disable\n"));
    bool stopped = false;
    stopTryAndNext(&stopped);
    if (stopped) m_host.updateProxyScreenText();
    if (proxyImportRun.active) {
        stopTimer(proxyImportRun);
        forgetEnablingStage(proxyImportRun);
        clearProxyImportState();
    }
    m_host.sendLine(QStringLiteral("proxy_disable"));
    proxyStatus = ProxyStatus();
    proxyStatus.known = true;
    m_host.updateProxyScreenText();
    m_host.showToast(QStringLiteral("Proxy disabled"));
    m_host.sendLine(QStringLiteral("proxy_get"));
}

// -- Events.

ProxyTestRun *ProxyRuns::matchRun(const QVariantMap &event, int stage) {
    const qint64 seq = event.value(QStringLiteral("seq")).toLongLong();
    if (seq < 1) return nullptr;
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
    proxyStatus.known = true;
    proxyStatus.enabled = event.value(QStringLiteral("enabled")).toBool();
    proxyStatus.proxyId = event.value(QStringLiteral("proxy_id")).toLongLong();
    proxyStatus.server = event.value(QStringLiteral("server")).toString();
    proxyStatus.port = event.value(QStringLiteral("port")).toInt();
    proxyStatus.serverKey = proxyServerKey(proxyStatus.server, proxyStatus.port);
    m_host.updateProxyScreenText();
}

void ProxyRuns::handleProxyStateErrorEvent(const QVariantMap &event) {
    m_host.appendLog(QStringLiteral("ui: proxy_state_error code=%1 msg=%2\n")
                         .arg(event.value(QStringLiteral("code")).toInt())
                         .arg(event.value(QStringLiteral("message")).toString().left(240)));
    m_host.updateProxyScreenText();
}

void ProxyRuns::handleProxyTestOkEvent(const QVariantMap &event) {
    ProxyTestRun *run = matchRun(event, 0);
    if (!run) return;
    run->stage = 1;
    stopTimer(*run);
    if (run == &proxyImportRun) {
        const MtprotoProxyCandidate c = run->candidate;
        m_host.appendLog(QStringLiteral("ui: proxy import test ok, enabling %1:%2\n").arg(c.server).arg(c.port));
        m_host.sendLine(run_line("proxy_try_mtproto", run->seq, c));
        restartTimer(*run);
        m_host.showToast(QStringLiteral("Enabling proxy…"));
        return;
    }
    const MtprotoProxyCandidate *entry = listEntry(run->index);
    if (!entry) {
        failMatched(run, QStringLiteral("bad_index"));
        m_host.updateProxyScreenText();
        return;
    }
    const MtprotoProxyCandidate c = *entry;
    const bool next = run == &proxyNextRun;
    m_host.appendLog((next ? QStringLiteral("ui: proxy next test ok, enabling %1:%2\n")
                           : QStringLiteral("ui: proxy test ok, enabling %1:%2\n"))
                         .arg(c.server)
                         .arg(c.port));
    m_host.sendLine(run_line("proxy_try_mtproto", run->seq, c));
    restartTimer(*run);
    if (next) m_host.showToast(QStringLiteral("Enabling proxy…"));
    m_host.updateProxyScreenText();
}

void ProxyRuns::handleProxyTestErrorEvent(const QVariantMap &event) {
    if (ProxyTestRun *run = matchRun(event, 0)) failMatched(run, reason_text("test error", event));
}

void ProxyRuns::handleProxyTryAddedEvent(const QVariantMap &event) {
    const qint64 seq = event.value(QStringLiteral("seq")).toLongLong();
    const qint64 proxyId = event.value(QStringLiteral("proxy_id")).toLongLong();
    if (seq >= 1 && proxyId >= 1 && ignoredProxyTestSeqs.contains(seq)) {
        ignoredProxyTestSeqs.remove(seq);
        m_host.sendLine(QStringLiteral("proxy_remove %1").arg(proxyId));
        return;
    }
    if (proxyId < 1) return;
    ProxyTestRun *run = matchRun(event, 1);
    if (!run) return;
    run->proxyId = proxyId;
    if (run == &proxyNextRun) succeedProxyNext();
    if (run == &proxyImportRun) succeedProxyImport();
    if (run == &proxyTryRun) {
        m_host.updateProxyScreenText();
        succeedProxyTry();
    }
}

void ProxyRuns::handleProxyTryErrorEvent(const QVariantMap &event) {
    if (ProxyTestRun *run = matchRun(event, 1)) failMatched(run, reason_text("error", event));
}
