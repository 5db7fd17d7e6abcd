#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#include "corvid/probe/probe.h"

namespace corvid::probe {

namespace {

QPointer<QLocalServer>& server() {
    static QPointer<QLocalServer> s;
    return s;
}

// A request line longer than this is refused and the connection closed, so a peer that
// never sends a line feed cannot make the read buffer grow without end.
constexpr qint64 kRequestLineLimit = 4 << 20;

void serveLines(QLocalSocket* socket) {
    if (!socket->canReadLine() && socket->bytesAvailable() > kRequestLineLimit) {
        socket->write(QJsonDocument(errorReply(QStringLiteral("request too long"))).toJson(QJsonDocument::Compact) +
                      '\n');
        socket->disconnectFromServer();
        socket->readAll();
        return;
    }
    // One request at a time per connection: a long press waits in a nested event
    // loop, during which more data may arrive.
    if (socket->property("corvid_busy").toBool()) return;
    socket->setProperty("corvid_busy", true);
    QPointer<QLocalSocket> guard(socket);
    while (guard && guard->canReadLine()) {
        const QByteArray line = guard->readLine().trimmed();
        if (line.isEmpty()) continue;
        QJsonParseError err{};
        const QJsonDocument doc = QJsonDocument::fromJson(line, &err);
        const QJsonObject reply = doc.isObject()
                                      ? dispatch(doc.object())
                                      : errorReply(QStringLiteral("not a JSON object: %1").arg(err.errorString()));
        if (!guard) return;
        guard->write(QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n');
        guard->flush();
    }
    if (guard) guard->setProperty("corvid_busy", false);
}

}  // namespace

bool startServer(const QString& path, QString* error) {
    stopServer();
    auto* s = new QLocalServer;
    s->setSocketOptions(QLocalServer::UserAccessOption);  // only this user may drive the UI
    QLocalServer::removeServer(path);
    if (!s->listen(path)) {
        if (error) *error = s->errorString();
        delete s;
        return false;
    }
    QObject::connect(s, &QLocalServer::newConnection, s, [s] {
        while (QLocalSocket* socket = s->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] { serveLines(socket); });
        }
    });
    server() = s;
    return true;
}

void startServerFromEnvironment() {
    const QString path = qEnvironmentVariable("CORVID_UI_CONTROL");
    if (path.isEmpty()) return;
    QString error;
    if (!startServer(path, &error)) qWarning("probe: cannot listen on %s: %s", qPrintable(path), qPrintable(error));
}

void stopServer() {
    if (server()) {
        const QString name = server()->fullServerName();
        delete server().data();
        QLocalServer::removeServer(name);
    }
}

}  // namespace corvid::probe
