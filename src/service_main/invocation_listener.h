#pragma once
// Receives the service's invocations on a local socket in the data folder,
// "invoke.com.nimbo.corvid.service.sock": one JSON object per connection with at least
// "action" (and optionally "target", "uri", "type"). Only processes of this user can reach
// it (the socket is 0600). Stands in until the platform layer's invocation bus is linked here.
#include <QLocalServer>
#include <QObject>
#include <QString>

namespace corvid::service {

class InvocationListener : public QObject {
    Q_OBJECT
public:
    explicit InvocationListener(QObject *parent = nullptr);
    bool listen(const QString &socketPath);

signals:
    void invoked(const QString &action);

private:
    void onNewConnection();
    QLocalServer server;
};

} // namespace corvid::service
