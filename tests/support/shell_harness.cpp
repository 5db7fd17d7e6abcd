/*
 * Builds a temporary package tree, installs corvid and the chosen backend into it, and runs corvid
 * there as a child that ends with the test process. start gives it a clean environment and waits
 * for the probe socket; probe, control, shell and quit each exchange one JSON line over that
 * socket. The destructor quits, kills a child that stays, then kills backends the fake backend's
 * log shows still alive.
 */
#include "support/shell_harness.h"

#include "common/backend_lifetime.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>

#include <csignal>
#include <unistd.h>

#include "support/probe_tree.h"
#include "support/wait_until.h"

namespace {

QString packageProgramDir() { return qEnvironmentVariable("CORVID_PROGRAM_DIR"); }

// QFile::copy does not replace an existing file, hence the remove; the copy is then readable,
// writable and executable by the owner only.
void copyExecutable(const QString &from, const QString &to) {
    QFile::remove(to);
    QFile::copy(from, to);
    QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

}  // namespace

TestChildProcess::TestChildProcess() : m_parent(::getpid()) {}

// Runs in the forked child before exec; when end_with_parent fails, the child exits with 127
// instead of running corvid.
void TestChildProcess::setupChildProcess() {
    if (!corvid::end_with_parent(static_cast<pid_t>(m_parent))) ::_exit(127);
}

CorvidRun::CorvidRun() {
    QDir().mkpath(programDir());
    QDir().mkpath(dataDir());
    m_probePath = QString::fromStdString(m_root.file("probe.sock"));
    installPackaged("corvid");
}

CorvidRun::~CorvidRun() {
    if (m_process.state() != QProcess::NotRunning) {
        quit(4000);
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
    // A backend the program left behind would keep its database lock.
    const QString log = readFile(fakeLogPath());
    // "start pid=" is 10 characters, so "start pid=4321" gives 4321; signal 0 only checks that the
    // process still exists.
    for (const QString &line : log.split('\n')) {
        if (!line.startsWith("start pid=")) continue;
        const qint64 pid = line.mid(10).toLongLong();
        if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0) ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
}

QString CorvidRun::programDir() const { return QString::fromStdString(m_root.file("app/native")); }
QString CorvidRun::dataDir() const { return QString::fromStdString(m_root.file("data")); }
QString CorvidRun::dataFile(const QString &name) const { return dataDir() + "/" + name; }

void CorvidRun::installPackaged(const QString &name) {
    copyExecutable(packageProgramDir() + "/" + name, programDir() + "/" + name);
}

void CorvidRun::installRealBackend() {
    installPackaged("wirehost");
    installPackaged("libtdjson.so.1.8.61");
    // The link points at what the package's libz.so.2 link points at, not at that link itself.
    QFile::link(QFileInfo(packageProgramDir() + "/libz.so.2").symLinkTarget(), programDir() + "/libz.so.2");
}

void CorvidRun::installAssets() { QFile::link(packageProgramDir() + "/assets", programDir() + "/assets"); }

void CorvidRun::installFakeBackend() {
    copyExecutable(QStringLiteral(UI_FAKE_WIREHOST_PATH), programDir() + "/wirehost");
}

// Only the listed variables are kept; extra is inserted last, so it overrides the settings above.
// Stdout is discarded while stderr stays readable through standardError.
bool CorvidRun::start(const QProcessEnvironment &extra) {
    QProcessEnvironment env;
    for (const char *keep : {"PATH", "HOME", "LANG", "TMPDIR", "ASAN_OPTIONS", "UBSAN_OPTIONS"})
        if (qEnvironmentVariableIsSet(keep)) env.insert(keep, qEnvironmentVariable(keep));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(m_root.path()));
    env.insert("CORVID_UI_CONTROL", m_probePath);
    env.insert("CORVID_UI_TEST_MODE", "1");
    env.insert("CORVID_DEVICE_ROOT", QString::fromStdString(m_root.file("device")));
    env.insert("CORVID_PLATFORM_TRACE", dataFile("trace.jsonl"));
    env.insert("TG_API_ID", "12345");
    env.insert("TG_API_HASH", "0123456789abcdef0123456789abcdef");
    env.insert("FAKE_BACKEND_LOG", fakeLogPath());
    // Nothing in the temporary tree answers the service's port unless a test listens on it.
    env.insert("CORVID_SERVICE_PORT", "1");
    env.insert(extra);
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.start(programDir() + "/corvid", QStringList{});
    if (!m_process.waitForStarted(5000)) return false;
    return wait_until([this] { return shell().value("ok").toBool(); });
}

// Reads until a newline, timeoutMs or the peer closing, and parses up to the first newline; a
// reply that does not parse gives an empty object.
QJsonObject CorvidRun::probe(const QJsonObject &request, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(m_probePath);
    if (!socket.waitForConnected(timeoutMs)) return QJsonObject{{"ok", false}, {"error", "no probe"}};
    socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + "\n");
    socket.waitForBytesWritten(timeoutMs);
    QByteArray reply;
    QElapsedTimer clock;
    clock.start();
    while (!reply.contains('\n') && clock.elapsed() < timeoutMs) {
        if (!socket.waitForReadyRead(100) && socket.state() != QLocalSocket::ConnectedState) break;
        reply.append(socket.readAll());
    }
    return QJsonDocument::fromJson(reply.left(reply.indexOf('\n'))).object();
}

QJsonObject CorvidRun::control(const QString &name) {
    const QJsonObject reply = probe(QJsonObject{{"cmd", "tree"}, {"all", true}});
    return probe_tree::findNode(reply.value("tree").toObject(), name);
}

bool CorvidRun::quit(int timeoutMs) {
    if (m_process.state() == QProcess::NotRunning) return true;
    probe(QJsonObject{{"cmd", "signal"}, {"name", "quit"}}, 2000);
    return m_process.waitForFinished(timeoutMs);
}

// Output read here is drained from the process, so m_stderr keeps it and each call returns
// everything seen so far.
QByteArray CorvidRun::standardError() {
    m_process.setReadChannel(QProcess::StandardError);
    m_process.waitForReadyRead(200);
    m_stderr.append(m_process.readAllStandardError());
    return m_stderr;
}

QString CorvidRun::readFile(const QString &path) const {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

QStringList CorvidRun::shownToasts() const {
    QStringList bodies;
    for (const QString &line : readFile(dataFile("trace.jsonl")).split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
        if (o.value("kind") == "toast" && o.value("event") == "show") bodies.append(o.value("body").toString());
    }
    return bodies;
}

// Only the first line counts; text that is not a number reads as 0.
qint64 readMarkerStamp(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    return file.readLine().trimmed().toLongLong();
}

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }
