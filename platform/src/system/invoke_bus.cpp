/*
 * Carries invocation requests between the program's processes over per-target local sockets as
 * single newline-terminated JSON lines, and hands http, https, tg and file links to xdg-open.
 * InvokeDelivery is the sender: it connects to the target's socket. If nobody listens, it starts
 * the target's program once and retries every 50 ms until a deadline, then reads a one-line
 * ok/error reply. InvokeListener is the one receiver per process: it claims the socket of one
 * known target, accepts only same-user peers, reads one line per connection, replies, and emits
 * invoked with the kernel-reported sender pid.
 */
#include "corvid/platform/invoke_bus.h"

#include "corvid/platform/trace.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTimer>

#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace corvid::platform {

using bb::system::InvokeRequest;

namespace {

struct TargetProgram {
    const char* target;
    const char* program;
};

// Only these targets can be listened for or started; programForTarget and targetForProgram map
// between the two columns, and an unknown name maps to an empty string.
const TargetProgram kTargets[] = {
    {"com.nimbo.corvid", "corvid"},
    {"com.nimbo.corvid.service", "corvid-service"},
};

int envMs(const char* name, int fallback) {
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    // Unlike the toast timeout, zero is refused here too: a value must be positive or the fallback
    // is used.
    return ok && v > 0 ? v : fallback;
}

QByteArray replyLine(bool ok, const QString& error = QString()) {
    QJsonObject o{{"ok", ok}};
    if (!ok) o.insert(QStringLiteral("error"), error);
    // Example: replyLine(false, "x") yields {"error":"x","ok":false} followed by a line feed, and
    // the sender reads up to that line feed.
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

// The sending process, as the kernel reports it; -1 when unknown.
qint64 peerPid(QLocalSocket* socket, bool* sameUser) {
    struct ucred cred {};
    socklen_t len = sizeof(cred);
    *sameUser = false;
    // SO_PEERCRED reports the connecting process's credentials on a Unix-domain socket. If the
    // call fails, sameUser stays false, so serve drops the connection.
    if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return -1;
    *sameUser = cred.uid == ::getuid();
    return cred.pid;
}

}  // namespace

QString invokeSocketPath(const QString& dataDir, const QString& target) {
    // Example: dataDir /d and target com.nimbo.corvid give /d/invoke-com.nimbo.corvid.sock, the
    // path that both sender and listener compute.
    return dataDir + QStringLiteral("/invoke-") + target + QStringLiteral(".sock");
}

QString programForTarget(const QString& target) {
    for (const auto& t : kTargets) {
        if (target == QLatin1String(t.target)) return QString::fromLatin1(t.program);
    }
    return QString();
}

QString targetForProgram(const QString& program) {
    for (const auto& t : kTargets) {
        if (program == QLatin1String(t.program)) return QString::fromLatin1(t.target);
    }
    return QString();
}

QString ownInvokeTarget() {
    const QString fromEnv = qEnvironmentVariable("CORVID_INVOKE_TARGET");
    // An environment value naming an unknown target yields an empty result instead of falling back
    // to the executable's name.
    if (!fromEnv.isEmpty()) return programForTarget(fromEnv).isEmpty() ? QString() : fromEnv;
    // The real executable behind /proc/self/exe is resolved first, so a launch through a symlink
    // still maps by the program's own file name.
    return targetForProgram(QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).fileName());
}

QByteArray encodeInvocation(const InvokeRequest& request, const QString& source) {
    // Binary data travels as base64 and the URI fully encoded; compact JSON escapes any line feed
    // inside strings, so the request stays on one line.
    QJsonObject o{{"target", request.target()},
                  {"action", request.action()},
                  {"mime", request.mimeType()},
                  {"uri", request.uri().toString(QUrl::FullyEncoded)},
                  {"data", QString::fromLatin1(request.data().toBase64())},
                  {"metadata", QJsonObject::fromVariantMap(request.metadata())},
                  {"file_transfer_mode", int(request.fileTransferMode())},
                  {"source", source}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

QString decodeInvocation(const QByteArray& line, InvokeRequest* out) {
    // The size limit is checked before parsing, so an oversized line costs no JSON work; the
    // listener applies the same limit while it buffers.
    if (line.size() > kInvokeLineLimit) return QStringLiteral("invocation too long");
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(line, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return QStringLiteral("not a JSON object");
    const QJsonObject o = doc.object();
    // Each listed key may be missing, but if present it must be a string; missing keys later read
    // as empty strings.
    for (const char* key : {"target", "action", "mime", "uri", "data", "source"}) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isUndefined() && !v.isString()) return QStringLiteral("\"%1\" must be a string").arg(QLatin1String(key));
    }
    const QJsonValue metadata = o.value(QStringLiteral("metadata"));
    if (!metadata.isUndefined() && !metadata.isObject()) return QStringLiteral("\"metadata\" must be an object");
    // Missing data decodes to an empty byte array, while any invalid base64 rejects the whole
    // request.
    const auto decoded = QByteArray::fromBase64Encoding(o.value(QStringLiteral("data")).toString().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return QStringLiteral("\"data\" is not base64");
    // A missing mode reads as 0; values outside the range from Unspecified to Link are refused.
    const int mode = o.value(QStringLiteral("file_transfer_mode")).toInt(0);
    if (mode < bb::system::FileTransferMode::Unspecified || mode > bb::system::FileTransferMode::Link)
        return QStringLiteral("unknown file transfer mode");
    const QString action = o.value(QStringLiteral("action")).toString();
    const QString uri = o.value(QStringLiteral("uri")).toString();
    // At least one of action or URI must be non-empty, so a request that carries only a target is
    // rejected.
    if (action.isEmpty() && uri.isEmpty()) return QStringLiteral("invocation without action and URI");
    InvokeRequest r;
    r.setTarget(o.value(QStringLiteral("target")).toString());
    r.setAction(action);
    r.setMimeType(o.value(QStringLiteral("mime")).toString());
    r.setUri(QUrl(uri, QUrl::StrictMode));
    r.setData(*decoded);
    r.setMetadata(metadata.toObject().toVariantMap());
    r.setFileTransferMode(bb::system::FileTransferMode::Type(mode));
    // The pid is left at -1 here; the listener replaces it with the kernel-reported peer pid, so
    // the sender cannot choose it.
    r.setSource(bb::system::InvokeSource(o.value(QStringLiteral("source")).toString(), -1));
    *out = r;
    return QString();
}

QJsonObject invocationTraceFields(const InvokeRequest& request) {
    QJsonObject o{{"target", request.target()},
                  {"action", request.action()},
                  {"mime", request.mimeType()},
                  {"uri", traceSafeUri(request.uri().toString())},
                  {"data_bytes", request.data().size()}};
    if (request.fileTransferMode() != bb::system::FileTransferMode::Unspecified)
        o.insert(QStringLiteral("file_transfer_mode"), int(request.fileTransferMode()));
    return o;
}

// ---- sending ----

InvokeDelivery::InvokeDelivery(const InvokeRequest& request, const QString& dataDir, const QString& programDir,
                               const QString& source, QObject* parent)
    : QObject(parent),
      m_request(request),
      m_socketPath(invokeSocketPath(dataDir, request.target())),
      m_programDir(programDir),
      m_source(source) {}

void InvokeDelivery::start() {
    // The deadline is fixed once, at start, and every retry checks against it. The total wait,
    // including the target's start-up, is therefore bounded by this value (10 s by default).
    m_deadline = QDateTime::currentMSecsSinceEpoch() + envMs("CORVID_INVOKE_START_TIMEOUT_MS", 10000);
    m_retry = new QTimer(this);
    m_retry->setSingleShot(true);
    // The timer is single-shot at 50 ms and each failed connect re-arms it once. This gives a
    // polling loop that runs until success, an error of another kind, or the deadline.
    m_retry->setInterval(50);
    connect(m_retry, &QTimer::timeout, this, &InvokeDelivery::connectOnce);
    connectOnce();
}

void InvokeDelivery::connectOnce() {
    if (m_finished) return;
    // Each attempt uses a fresh socket. The old one is deleted later because this may run from
    // within its own error handling, and the partial reply of the earlier attempt is discarded.
    if (m_socket) m_socket->deleteLater();
    m_reply.clear();
    m_socket = new QLocalSocket(this);
    QLocalSocket* socket = m_socket;
    connect(socket, &QLocalSocket::connected, this, &InvokeDelivery::onConnected);
    connect(socket, &QLocalSocket::readyRead, this, &InvokeDelivery::onReadyRead);
    // Errors from an abandoned earlier socket are ignored by comparing it with the current one.
    connect(socket, &QLocalSocket::errorOccurred, this, [this, socket]() {
        if (socket == m_socket) onSocketError();
    });
    socket->connectToServer(m_socketPath);
}

// The request is written as soon as the connection is up; the reply is handled in onReadyRead.
void InvokeDelivery::onConnected() { m_socket->write(encodeInvocation(m_request, m_source)); }

void InvokeDelivery::onSocketError() {
    if (m_finished) return;
    const auto error = m_socket->error();
    // Only these two errors mean the target is not running yet and are worth waiting for; any
    // other error fails the delivery at once.
    const bool nobodyListens =
        error == QLocalSocket::ServerNotFoundError || error == QLocalSocket::ConnectionRefusedError;
    if (!nobodyListens) {
        fail(QStringLiteral("invocation not taken: %1").arg(m_socket->errorString()));
        return;
    }
    // The target program is launched only on the first such error; later attempts just wait for it
    // to open its socket.
    if (!m_started) {
        startTarget();
        // startTarget may already have failed, for example when no executable program exists for
        // the target in the program directory.
        if (m_finished) return;
    }
    if (QDateTime::currentMSecsSinceEpoch() >= m_deadline) {
        fail(QStringLiteral("target %1 did not come up").arg(m_request.target()));
        return;
    }
    m_retry->start();
}

void InvokeDelivery::onReadyRead() {
    m_reply.append(m_socket->readAll());
    const int eol = m_reply.indexOf('\n');
    if (eol < 0) {
        // A reply without a line feed may still be arriving in pieces, so it is buffered; beyond
        // 4096 bytes the delivery gives up.
        if (m_reply.size() > 4096) fail(QStringLiteral("reply too long"));
        return;
    }
    // An unparsable reply gives an empty object whose missing ok reads as false, so it is reported
    // as a refusal with the default message.
    const QJsonObject o = QJsonDocument::fromJson(m_reply.left(eol)).object();
    if (o.value(QStringLiteral("ok")).toBool())
        succeed();
    else
        fail(o.value(QStringLiteral("error")).toString(QStringLiteral("target refused the invocation")));
}

void InvokeDelivery::startTarget() {
    m_started = true;
    const QString program = programForTarget(m_request.target());
    const QString path = QDir(m_programDir).filePath(program);
    // An empty program name would make the path point at the directory itself, so an unknown
    // target is rejected as well as a non-executable file.
    if (program.isEmpty() || !QFileInfo(path).isExecutable()) {
        fail(QStringLiteral("no program for target %1").arg(m_request.target()));
        return;
    }
    qint64 pid = -1;
    // The program is started detached, with the program directory as its working directory; this
    // delivery does not wait for it.
    const bool ok = QProcess::startDetached(path, {}, m_programDir, &pid);
    trace(QStringLiteral("invoke_start"), {{"target", m_request.target()}, {"program", program}, {"started", ok}});
    if (!ok) fail(QStringLiteral("could not start %1").arg(program));
}

void InvokeDelivery::fail(const QString& error) {
    if (m_finished) return;
    m_finished = true;
    // abort drops the connection at once, unlike the graceful disconnect in succeed. The
    // m_finished checks in fail and succeed make done fire only once.
    if (m_socket) m_socket->abort();
    Q_EMIT done(false, error);
}

void InvokeDelivery::succeed() {
    if (m_finished) return;
    m_finished = true;
    m_socket->disconnectFromServer();
    Q_EMIT done(true, QString());
}

// ---- receiving ----

InvokeListener* InvokeListener::instance() {
    // Created on first use and never deleted, so the listener lasts for the rest of the process.
    static InvokeListener* listener = new InvokeListener;
    return listener;
}

bool InvokeListener::isListening() const { return m_server && m_server->isListening(); }

QString InvokeListener::listen(const QString& target, const QString& dataDir) {
    // Calling listen again for the same target succeeds as a no-op; a process can listen for only
    // one target.
    if (isListening()) return target == m_target ? QString() : QStringLiteral("already listening for %1").arg(m_target);
    if (programForTarget(target).isEmpty()) return QStringLiteral("unknown target %1").arg(target);
    QDir().mkpath(dataDir);
    const QString path = invokeSocketPath(dataDir, target);
    {
        QLocalSocket probe;
        probe.connectToServer(path);
        // A connect that succeeds within 300 ms means a live listener owns the path, so its socket
        // file must not be removed. Otherwise the file is taken as stale and removed below.
        if (probe.waitForConnected(300)) {
            probe.abort();
            return QStringLiteral("another process listens for %1").arg(target);
        }
    }
    QLocalServer::removeServer(path);
    m_server = new QLocalServer(this);
    // UserAccessOption restricts the socket to its owner, and the explicit permissions below set
    // owner read and write on the file as well.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        const QString error = m_server->errorString();
        // The failed server is deleted and reset, so isListening stays false and a later listen
        // can try again.
        delete m_server;
        m_server = nullptr;
        return QStringLiteral("cannot listen on %1: %2").arg(path, error);
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    m_target = target;
    connect(m_server, &QLocalServer::newConnection, this, &InvokeListener::onNewConnection);
    return QString();
}

void InvokeListener::onNewConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) serve(socket);
}

void InvokeListener::serve(QLocalSocket* socket) {
    bool sameUser = false;
    const qint64 pid = peerPid(socket, &sameUser);
    // A connection from another user, or one whose credentials cannot be read, is dropped without
    // a reply.
    if (!sameUser) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    auto buffer = std::make_shared<QByteArray>();
    // The timer is parented to the socket, so it dies with it; a connection still open when the
    // read timeout (5 s by default) runs out is aborted.
    auto* idle = new QTimer(socket);
    idle->setSingleShot(true);
    connect(idle, &QTimer::timeout, socket, [socket]() { socket->abort(); });
    idle->start(envMs("CORVID_INVOKE_READ_TIMEOUT_MS", 5000));
    // The socket is freed once the peer is disconnected, whether after a reply or after an abort.
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // The buffer and the flag are shared pointers so that the lambda's copies keep them alive for
    // as long as the connection exists.
    auto answered = std::make_shared<bool>(false);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer, answered, pid]() {
        // One invocation a connection: whatever follows the first line, or an overlong
        // line, is read and thrown away so that it cannot pile up while the reply drains.
        if (*answered) {
            socket->readAll();
            return;
        }
        buffer->append(socket->readAll());
        const int eol = buffer->indexOf('\n');
        if (eol < 0) {
            // Example: if no line feed has come yet and the buffer reaches kInvokeLineLimit bytes,
            // the peer gets an error reply and any further bytes are discarded.
            if (buffer->size() >= kInvokeLineLimit) {
                *answered = true;
                buffer->clear();
                socket->write(replyLine(false, QStringLiteral("invocation too long")));
                socket->disconnectFromServer();
            }
            return;
        }
        *answered = true;
        InvokeRequest request;
        const QString error = decodeInvocation(buffer->left(eol), &request);
        buffer->clear();
        // The reply only says whether the line decoded. It is written before invoked is emitted,
        // whatever the receivers then do with the request.
        socket->write(replyLine(error.isEmpty(), error));
        socket->disconnectFromServer();
        if (!error.isEmpty()) return;
        // The sender's claimed install id is kept, but the pid is replaced with the one the kernel
        // reported.
        request.setSource(bb::system::InvokeSource(request.source().installId(), pid));
        QJsonObject fields = invocationTraceFields(request);
        fields.insert(QStringLiteral("source"), request.source().installId());
        trace(QStringLiteral("invoke_received"), fields);
        Q_EMIT invoked(request);
    });
}

void InvokeListener::deliverLocally(const InvokeRequest& request) {
    // Gives a request from within this process the same trace and signal as a received one,
    // keeping the source pid as given.
    QJsonObject fields = invocationTraceFields(request);
    fields.insert(QStringLiteral("source"), request.source().installId());
    trace(QStringLiteral("invoke_received"), fields);
    Q_EMIT invoked(request);
}

// ---- other applications ----

QString openExternally(const InvokeRequest& request) {
    const QUrl uri = request.uri();
    const QString scheme = uri.scheme().toLower();
    QString argument;
    // tg links need no host, while http and https links without one are refused.
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("tg")) {
        if (scheme != QLatin1String("tg") && uri.host().isEmpty()) return QStringLiteral("link without a host");
        argument = uri.toString(QUrl::FullyEncoded);
    } else if (scheme == QLatin1String("file") || (scheme.isEmpty() && uri.path().startsWith(QLatin1Char('/')))) {
        const QString path = QFileInfo(uri.path()).absoluteFilePath();
        if (!QFileInfo(path).isFile()) return QStringLiteral("no such file");
        argument = path;
    } else {
        // Example: a mailto URI returns "cannot open mailto links".
        return QStringLiteral("cannot open %1 links").arg(scheme.isEmpty() ? QStringLiteral("scheme-less") : scheme);
    }
    // Unless CORVID_OPEN_EXTERNAL is exactly 1, a checked link or file returns success without
    // anything being started.
    if (qgetenv("CORVID_OPEN_EXTERNAL") == "1") {
        // Never through a shell; the argument starts with a scheme or '/', so
        // xdg-open cannot take it for an option.
        if (!QProcess::startDetached(QStringLiteral("xdg-open"), {argument}))
            return QStringLiteral("could not start xdg-open");
        return QString();
    }
    return QString();
}

}  // namespace corvid::platform
