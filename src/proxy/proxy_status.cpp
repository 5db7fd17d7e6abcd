/*
 * Fills the proxy record in one of two ways: from a run that connected a candidate, or from the
 * backend's state event. Both mark it known and rebuild the identity key from server and port.
 */
#include "proxy/proxy_status.h"

#include "event_link/event_fields.h"

using corvid::EventMember;

void ProxyStatus::setConnected(const MtprotoProxyCandidate &c, qint64 id) {
    known = true;
    enabled = true;
    proxyId = id;
    server = c.server;
    port = c.port;
    serverKey = proxyServerKey(c.server, c.port);
}

void ProxyStatus::readStateEvent(const QVariantMap &event) {
    known = true;
    enabled = corvid::eventBool(event, EventMember::Enabled);
    proxyId = corvid::eventInt64(event, EventMember::ProxyId);
    server = corvid::eventText(event, EventMember::Server);
    port = corvid::eventInt32(event, EventMember::Port);
    serverKey = proxyServerKey(server, port);
}
