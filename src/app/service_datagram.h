#pragma once
// A command datagram to corvid-service: the per-install token from "service.token", a line
// feed, then the command line (no line feed after it). corvid-service drops datagrams without
// the token, and one larger than its receive limit would arrive cut, so such a line is
// refused here whole instead of being sent in part.
#include <QByteArray>
#include <QString>

#include <optional>

constexpr int kMaxServiceDatagramBytes = 64 * 1024;

// Empty when the datagram would exceed kMaxServiceDatagramBytes.
std::optional<QByteArray> build_service_datagram(const QByteArray &token, const QString &line);

// The service's port: CORVID_SERVICE_PORT when it is a valid port, else corvid::kDefaultServicePort.
int service_command_port();
