#include "app/service_datagram.h"

#include "common/service_port.h"

std::optional<QByteArray> build_service_datagram(const QByteArray &token, const QString &line) {
    QByteArray datagram;
    const QByteArray payload = line.toUtf8();
    if (token.size() + 1 + payload.size() > kMaxServiceDatagramBytes) return std::nullopt;
    datagram.reserve(token.size() + 1 + payload.size());
    datagram.append(token);
    datagram.append('\n');
    datagram.append(payload);
    return datagram;
}

int service_command_port() { return corvid::service_port_from_environment(); }
