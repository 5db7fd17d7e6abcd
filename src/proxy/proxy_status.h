#pragma once
// The interface's record of the backend's proxy: known once the backend reported it or a run
// connected one, and whether one is enabled, with its identifier, server and identity key.
#include "proxy/proxy_candidate.h"

#include <QString>
#include <QVariantMap>

struct ProxyStatus {
    bool known = false;
    bool enabled = false;
    qint64 proxyId = 0;
    QString server;
    int port = 0;
    QString serverKey;

    // A run connected the proxy.
    void setConnected(const MtprotoProxyCandidate &candidate, qint64 id);
    // The backend's "proxy_state" event.
    void readStateEvent(const QVariantMap &event);
};
