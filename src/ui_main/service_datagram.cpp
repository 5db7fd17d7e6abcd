/*
 * Builds the service datagram (token, line feed, UTF-8 command line) and picks the service's
 * command port.
 */
#include "service_datagram.h"

#include <QtGlobal>

std::optional<QByteArray> build_service_datagram(const QByteArray &token, const QString &line) {
    QByteArray datagram;
    const QByteArray payload = line.toUtf8();
    // Refuses, rather than truncates, a datagram over kMaxServiceDatagramBytes.
    if (token.size() + 1 + payload.size() > kMaxServiceDatagramBytes) return std::nullopt;
    datagram.reserve(token.size() + 1 + payload.size());
    datagram.append(token);
    datagram.append('\n');
    datagram.append(payload);
    return datagram;
}

int service_command_port() {
    bool ok = false;
    const int port = qEnvironmentVariable("CORVID_SERVICE_PORT").toInt(&ok);
    // Falls back to 47010 when the variable is unset, not a number, or outside 1 to 65535.
    return ok && port > 0 && port < 65536 ? port : 47010;
}
