#pragma once
// The local invocation bus between the programs of this package.
//
// Every program that has a target name listens on its own Unix socket in the
// application data folder:  <data>/invoke-<target>.sock  (created 0600).
//   "com.nimbo.corvid"          -> program "corvid"
//   "com.nimbo.corvid.service"  -> program "corvid-service"
// A program learns its own target name from CORVID_INVOKE_TARGET, or else
// from its program file name by the table above.
//
// Framing: the sender connects, writes one JSON object on one line (UTF-8,
// at most 1 MiB including the line feed), and the receiver answers with one
// line and closes:
//   request {"target":..,"action":..,"mime":..,"uri":..,"data":<base64>,
//            "metadata":{..},"file_transfer_mode":<n>,"source":<sender's target>}
//   reply   {"ok":true}  or  {"ok":false,"error":<text>}
// When nobody listens on the socket, the sender starts the target's program
// from the program folder (no shell, no arguments, working folder = program
// folder) and keeps trying to connect for CORVID_INVOKE_START_TIMEOUT_MS
// (default 10000).

#include <bb/system/InvokeRequest.h>

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;
class QProcess;
class QTimer;

namespace corvid::platform {

constexpr int kInvokeLineLimit = 1 << 20;

QString invokeSocketPath(const QString& dataDir, const QString& target);
QString programForTarget(const QString& target);  // empty: not a target of this package
QString targetForProgram(const QString& program);
QString ownInvokeTarget();

QByteArray encodeInvocation(const bb::system::InvokeRequest& request, const QString& source);
// Empty on success, else why the line is not an invocation.
QString decodeInvocation(const QByteArray& line, bb::system::InvokeRequest* out);

// Fields of a request as the trace shows them: no data bytes (only their
// count), and URIs with secret query values hidden.
QJsonObject invocationTraceFields(const bb::system::InvokeRequest& request);

// Sends one invocation to a target of this package, starting it when needed.
// done() fires exactly once.
class InvokeDelivery : public QObject {
    Q_OBJECT
public:
    InvokeDelivery(const bb::system::InvokeRequest& request, const QString& dataDir, const QString& programDir,
                   const QString& source, QObject* parent = nullptr);
    void start();

Q_SIGNALS:
    void done(bool ok, const QString& error);

private:
    void connectOnce();
    void onConnected();
    void onSocketError();
    void onReadyRead();
    void startTarget();
    void fail(const QString& error);
    void succeed();

    bb::system::InvokeRequest m_request;
    QString m_socketPath;
    QString m_programDir;
    QString m_source;
    QLocalSocket* m_socket = nullptr;
    QTimer* m_retry = nullptr;
    QByteArray m_reply;
    qint64 m_deadline = 0;
    bool m_started = false;
    bool m_finished = false;
};

// The receiving end of this process. One per process.
class InvokeListener : public QObject {
    Q_OBJECT
public:
    static InvokeListener* instance();

    // Starts listening for `target` in `dataDir`; empty on success or when
    // already listening, else the error. Refuses while another process
    // listens there.
    QString listen(const QString& target, const QString& dataDir);
    bool isListening() const;
    QString target() const { return m_target; }

    // Hands a request to this process's InvokeManagers as if it had arrived on
    // the socket (used by the probe and by in-process tests).
    void deliverLocally(const bb::system::InvokeRequest& request);

Q_SIGNALS:
    void invoked(const bb::system::InvokeRequest& request);

private:
    InvokeListener() = default;
    void onNewConnection();
    void serve(QLocalSocket* socket);

    QLocalServer* m_server = nullptr;
    QString m_target;
};

// An invocation of another application. Empty when it was accepted (traced,
// and with CORVID_OPEN_EXTERNAL=1 handed to xdg-open), else the error: only
// http, https and tg links and existing local files are accepted.
QString openExternally(const bb::system::InvokeRequest& request);

}  // namespace corvid::platform
