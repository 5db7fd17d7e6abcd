/*
 * Builds the proxy page's status text from the page's facts as newline-joined lines. It covers
 * list size, proxy state, fetch progress and error, import path and connection state, then one
 * block for each active try or next-server run.
 */
#include "proxy/proxy_status_text.h"

#include <QStringList>

namespace {

// Stage 1 is the add-and-enable step; any other stage, including 0, reads as the test.
QString phase(int stage) { return QStringLiteral("Phase: %1").arg(stage == 1 ? "enable" : "test"); }

}  // namespace

QString proxy_status_text(const ProxyScreenFacts &f) {
    QStringList lines;
    lines << (f.listSize > 0 ? QStringLiteral("Public list: %1 proxies").arg(f.listSize)
                             : QStringLiteral("No proxy list loaded."));
    if (f.status.known) {
        lines << QStringLiteral("Proxy: %1").arg(f.status.enabled ? "ON" : "OFF");
        // The active address shows only when both a server and a positive port are known, so an
        // enabled proxy with no reported server prints just "Proxy: ON".
        if (f.status.enabled && !f.status.server.isEmpty() && f.status.port > 0)
            lines << QStringLiteral("Active: %1:%2").arg(f.status.server).arg(f.status.port);
    } else {
        lines << QStringLiteral("Proxy: unknown");
    }
    if (f.fetchRunning && !f.fetchUrl.isEmpty()) lines << QStringLiteral("Fetching: %1").arg(f.fetchUrl);
    if (!f.lastFetchError.isEmpty()) lines << QStringLiteral("Last fetch error: %1").arg(f.lastFetchError);
    lines << QStringLiteral("Shared import: %1").arg(f.sharedImportPath);
    if (!f.connectionState.isEmpty()) lines << QStringLiteral("Connection: %1").arg(f.connectionState);
    if (f.tryRun && f.tryRun->active) {
        // The run index is zero-based, so the first entry of a 12-entry list reads "Trying 1/12…".
        lines << QStringLiteral("Trying %1/%2…").arg(f.tryRun->index + 1).arg(f.listSize);
        if (f.tryEntry) lines << QStringLiteral("Current: %1:%2").arg(f.tryEntry->server).arg(f.tryEntry->port);
        lines << phase(f.tryRun->stage);
    }
    if (f.nextRun && f.nextRun->active) {
        lines << QStringLiteral("Next server: %1/%2…").arg(f.nextRun->index + 1).arg(f.listSize);
        if (f.nextEntry) lines << QStringLiteral("Candidate: %1:%2").arg(f.nextEntry->server).arg(f.nextEntry->port);
        lines << phase(f.nextRun->stage);
    }
    return lines.join(QLatin1Char('\n'));
}

QString proxy_servers_header(int listSize) {
    return listSize > 0 ? QStringLiteral("Servers (%1)").arg(listSize) : QStringLiteral("Servers");
}
