/*
 * Listens on a user-only local socket, reads one line per connection, answers "ok", closes the
 * connection and emits the request's "action".
 */
#include "service_main/invocation_listener.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>

#include "service_main/service_log.h"

namespace corvid::service {

InvocationListener::InvocationListener(QObject *parent) : QObject(parent) {
    connect(&server, &QLocalServer::newConnection, this, &InvocationListener::onNewConnection);
}

bool InvocationListener::listen(const QString &socketPath) {
    // A socket file left by an earlier process would make listen() fail, so it is removed first.
    QLocalServer::removeServer(socketPath);
    server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server.listen(socketPath)) {
        service_log("invocation socket %s: %s", QFile::encodeName(socketPath).constData(),
                    server.errorString().toUtf8().constData());
        return false;
    }
    return true;
}

void InvocationListener::onNewConnection() {
    while (QLocalSocket *socket = server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket]() {
            // Waits for a full line unless 4096 bytes are already buffered.
            if (!socket->canReadLine() && socket->bytesAvailable() < 4096) return;
            const QByteArray line = socket->readLine(4096).trimmed();
            // The reply comes before parsing, so a client gets "ok" even for a request that is
            // then dropped.
            socket->write("ok\n");
            socket->disconnectFromServer();
            // Bad JSON yields an empty object and so an empty action; fields other than "action"
            // are ignored.
            const QJsonObject request = QJsonDocument::fromJson(line).object();
            const QString action = request.value(QStringLiteral("action")).toString();
            if (action.isEmpty()) {
                service_log("invocation without an action dropped");
                return;
            }
            emit invoked(action);
        });
    }
}

} // namespace corvid::service
