/*
 * Thin wrappers that convert Qt strings and byte arrays to the std types the shared seal and port
 * code take.
 */
#include "app/service_datagram.h"

#include "common/service_port.h"

bool service_line_fits(const QString &line) {
    // The line's UTF-8 byte count, not its character count, plus the fixed seal overhead must stay
    // within 65507.
    return line.toUtf8().size() + int(corvid::kServiceCommandSealBytes) <= kMaxServiceDatagramBytes;
}

QByteArray build_service_datagram(const QByteArray &token, const corvid::ServiceCommandSeal &seal,
                                  const QString &line) {
    const QByteArray body = line.toUtf8();
    return QByteArray::fromStdString(
        corvid::seal_service_command(std::string_view(token.constData(), size_t(token.size())), seal,
                                     std::string_view(body.constData(), size_t(body.size()))));
}

int service_command_port() { return corvid::service_port_from_environment(); }
