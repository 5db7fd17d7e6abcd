#pragma once
// The proxy page's status lines and list header, from what the page knows.
#include "proxy/proxy_runs.h"

#include <QString>

struct ProxyScreenFacts {
    int listSize = 0;
    ProxyStatus status;
    bool fetchRunning = false;
    QString fetchUrl;
    QString lastFetchError;
    QString sharedImportPath;
    QString connectionState;
    // The sequential try and the next-server run, with the entry each tests (when the index
    // still lies inside the list).
    const ProxyTestRun *tryRun = nullptr;
    const MtprotoProxyCandidate *tryEntry = nullptr;
    const ProxyTestRun *nextRun = nullptr;
    const MtprotoProxyCandidate *nextEntry = nullptr;
};

QString proxy_status_text(const ProxyScreenFacts &facts);
// "Servers", or "Servers (%1)" with the list length.
QString proxy_servers_header(int listSize);
