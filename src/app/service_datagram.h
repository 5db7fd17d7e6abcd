#pragma once
// A command datagram to corvid-service: the command line sealed with the install's token
// (common/service_command_seal.h), for the service run that has just proven itself. A line
// whose datagram would not fit in one UDP datagram is refused whole before it waits for a
// proof, so every line that waits can be sent once the proof comes.
#include "common/service_command_seal.h"

#include <QByteArray>
#include <QString>

// The largest UDP payload over IPv4.
constexpr int kMaxServiceDatagramBytes = 65507;

// Whether the line's sealed datagram fits kMaxServiceDatagramBytes, whatever its counter.
bool service_line_fits(const QString &line);
QByteArray build_service_datagram(const QByteArray &token, const corvid::ServiceCommandSeal &seal, const QString &line);

// The service's port: CORVID_SERVICE_PORT when it is a valid port, else corvid::kDefaultServicePort.
int service_command_port();
