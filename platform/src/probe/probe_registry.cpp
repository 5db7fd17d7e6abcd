/*
 * Keeps a mutex-guarded table from command name to handler and routes each request to it. dispatch
 * reads the request's "cmd", copies the matching handler out under the lock, runs it, and marks
 * the reply as a success unless the handler said otherwise. okReply and errorReply build the two
 * reply shapes handlers return.
 */
#include "corvid/probe/probe_registry.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace corvid::probe {

namespace {

struct Registry {
    QMutex mutex;
    QHash<QString, Handler> handlers;
};

// A function-local static, so the table is built on first use, whichever caller comes first.
Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

// Registering a name again replaces its handler; an empty handler removes the name.
void registerCommand(const QString& name, Handler h) {
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    if (h)
        r.handlers.insert(name, std::move(h));
    else
        r.handlers.remove(name);
}

QJsonObject okReply(QJsonObject data) {
    data.insert(QStringLiteral("ok"), true);
    return data;
}

QJsonObject errorReply(const QString& message) {
    QJsonObject o;
    o.insert(QStringLiteral("ok"), false);
    o.insert(QStringLiteral("error"), message);
    return o;
}

QJsonObject dispatch(const QJsonObject& request) {
    const QString name = request.value(QStringLiteral("cmd")).toString();
    if (name.isEmpty()) return errorReply(QStringLiteral("request has no \"cmd\""));
    Handler h;
    {
        Registry& r = registry();
        QMutexLocker lock(&r.mutex);
        h = r.handlers.value(name);
    }
    // The handler runs without the lock held so it may register further commands.
    if (!h) return errorReply(QStringLiteral("unknown command: %1").arg(name));
    QJsonObject reply = h(request);
    // A handler that returns no "ok" key counts as success, so handlers may return plain data.
    if (!reply.contains(QStringLiteral("ok"))) reply.insert(QStringLiteral("ok"), true);
    return reply;
}

}  // namespace corvid::probe
