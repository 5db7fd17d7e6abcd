#include "app/backend_link.h"

#include "app/command_line.h"
#include "app/events_pump.h"
#include "app/service_datagram.h"
#include "app/status_lines.h"
#include "app/ui_log.h"
#include "app/ui_timing.h"
#include "common/backend_lifetime.h"
#include "common/command_catalog.h"
#include "common/data_folder.h"
#include "common/login_wait_queue.h"
#include "common/service_token.h"
#include "common/shared_settings.h"
#include "event_link/service_proof.h"
#include "event_link/command_lines.h"
#include "ui_kit/data_file.h"
#include "ui_kit/env_list.h"

#include <bb/system/InvokeManager.h>
#include <bb/system/InvokeRequest.h>
#include <bb/system/InvokeTargetReply.h>
#include <corvid/platform/paths.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSocketNotifier>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int stateNumber(QProcess::ProcessState state) {
    switch (state) {
        case QProcess::NotRunning:
            return 0;
        case QProcess::Starting:
            return 1;
        case QProcess::Running:
            return 2;
    }
    return 0;
}

// What ended a child, for the log and the status line.
QString howItEnded(int exitCode, QProcess::ExitStatus exitStatus) {
    return exitStatus == QProcess::CrashExit ? QStringLiteral("it crashed or was killed")
                                             : QStringLiteral("exit code %1").arg(exitCode);
}

qint64 monotonicMs() {
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    return clock.elapsed();
}

bool serviceModeFromEnvironment() {
    const QByteArray useService = qgetenv("UI_USE_SERVICE_BACKEND");
    if (!useService.isEmpty()) return useService == "1";
    return qgetenv("UI_USE_LOCAL_BACKEND") == "0";
}

}  // namespace

BackendLink::BackendLink(const QString &appDir, const QString &dataDir, UiLog &log, EventsPump &events, QObject *parent)
    : QObject(parent),
      m_appDir(appDir),
      m_dataDir(dataDir),
      m_log(log),
      m_events(events),
      m_serviceMode(serviceModeFromEnvironment()),
      m_servicePort(service_command_port()),
      m_session(corvid::make_service_nonce()) {
    m_retryTimer = new QTimer(this);
    m_retryTimer->setSingleShot(true);
    connect(m_retryTimer, &QTimer::timeout, this, &BackendLink::startAttempt);
    m_challengeTimer = new QTimer(this);
    m_challengeTimer->setSingleShot(true);
    connect(m_challengeTimer, &QTimer::timeout, this, &BackendLink::onChallengeUnanswered);
    m_reaskTimer = new QTimer(this);
    m_reaskTimer->setSingleShot(true);
    connect(m_reaskTimer, &QTimer::timeout, this, &BackendLink::onReask);
}

// The process object kills a child that still runs (the orderly end is stopForQuit); what it
// reports while this object is half released is not followed.
BackendLink::~BackendLink() {
    disconnect(&m_backend, nullptr, this, nullptr);
    closeCommandSocket();
}

QStringList BackendLink::buildEnvironment() {
    QStringList env = QProcessEnvironment::systemEnvironment().toStringList();
    upsert_env(env, QStringLiteral("OPENSSL_armcap"), QStringLiteral("0"));
    upsert_env(env, QStringLiteral("ZUVOV_LOG_VERBOSITY"), QStringLiteral("2"));
    upsert_env(env, QStringLiteral("TG_AUTO_SEND_PHONE"), QStringLiteral("0"));
    upsert_env(env, QStringLiteral("ZUVOV_DB_DIR"), dataFile(m_dataDir, corvid::data_folder::kDatabaseDir));
    upsert_env(env, QStringLiteral("ZUVOV_FILES_DIR"), m_filesDir);
    upsert_env(env, QStringLiteral("ZUVOV_LOG_FILE"), dataFile(m_dataDir, corvid::data_folder::kBackendLog));
    upsert_env(env, QStringLiteral("BACKEND_EVENTS_FILE"), m_events.path());
    upsert_env(env, QStringLiteral("BACKEND_EVENTS_APPEND"), QStringLiteral("1"));
    upsert_env(env, QStringLiteral("LD_LIBRARY_PATH"), m_appDir);

    // The shared settings files may set the backend's own switches and credentials only:
    // other applications can write that folder, so paths, the events file and LD_* stay ours.
    const QString folder = corvid::platform::devicePath(QLatin1String(corvid::kSharedSettingsFolder));
    for (const char *name : corvid::kBackendSettingsFiles) {
        QStringList refused;
        load_env_file(env, folder + QLatin1Char('/') + QLatin1String(name), settings_key_allowed_for_backend, &refused);
        for (const QString &key : refused)
            m_log.append(QStringLiteral("ui: settings %1: key %2 not allowed, ignored").arg(QLatin1String(name), key));
    }
    if (get_env_value(env, QStringLiteral("LOG_TO_SHARED")) == QLatin1String("1")) {
        const QString logs = folder + QStringLiteral("/logs");
        QDir().mkpath(logs);
        upsert_env(env, QStringLiteral("ZUVOV_LOG_MIRROR_FILE"), dataFile(logs, corvid::data_folder::kBackendLog));
    }

    const QString phone = get_env_value(env, QStringLiteral("TG_PHONE_NUMBER"));
    if (!phone.isEmpty()) emit phoneNumberFromSettings(phone);
    return env;
}

void BackendLink::startAttempt() {
    m_filesDir = dataFile(m_dataDir, corvid::data_folder::kFilesDir);
    QDir().mkpath(m_filesDir);
    m_log.beginBackendRun();
    m_events.prepareForBackendStart(!m_serviceMode && m_backend.state() == QProcess::NotRunning);

    const QString program = m_appDir + QStringLiteral("/wirehost");
    const bool programExists = QFileInfo::exists(program);
    m_log.append(QStringLiteral("appDir=") + m_appDir);
    m_log.append(QStringLiteral("dataDir=") + m_dataDir);
    m_log.append(QStringLiteral("homeDir=") + QDir::homePath());
    m_log.append(QStringLiteral("cwd=") + QDir::currentPath());
    m_log.append(QStringLiteral("backendExists=") + (programExists ? QStringLiteral("true") : QStringLiteral("false")));
    m_log.append(QStringLiteral("eventsFile=") + m_events.path());
    m_log.appendToFile(QStringLiteral("startBackendAttempt use_service_backend=%1\n").arg(m_serviceMode ? 1 : 0));

    if (m_serviceMode) {
        m_log.setStatus(QStringLiteral("Backend: service"));
        m_log.append(QStringLiteral("ui: backend via headless service (cmd port %1)").arg(m_servicePort));
        m_log.appendToFile(QStringLiteral("backend: service\n"));
        return;
    }
    startChild(program, programExists);
}

void BackendLink::startChild(const QString &program, bool programExists) {
    const QStringList env = buildEnvironment();
    m_backend.setWorkingDirectory(m_appDir);
    m_backend.setEnvironment(env);
    m_backend.setProcessChannelMode(QProcess::SeparateChannels);
    if (!m_processSignalsConnected) {
        m_processSignalsConnected = true;
        connect(&m_backend, &QProcess::stateChanged, this, &BackendLink::onStateChanged);
        connect(&m_backend, &QProcess::errorOccurred, this, &BackendLink::onError);
        connect(&m_backend, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this, &BackendLink::onFinished);
        connect(&m_backend, &QProcess::readyReadStandardOutput, this, &BackendLink::readStdout);
        connect(&m_backend, &QProcess::readyReadStandardError, this, &BackendLink::readStderr);
    }

    m_log.append(QStringLiteral("backend: starting ") + program);
    m_log.appendToFile(QStringLiteral("backend: starting %1\n").arg(program));

    if (m_backend.state() != QProcess::NotRunning) {
        m_backend.kill();
        m_backend.waitForFinished(ui_timing::kKillWaitMs);
    }
    endLeftoverBackend(program);

    m_backend.setProgram(program);
    m_backend.setArguments({});
    m_backend.start(QIODevice::ReadWrite);
    if (m_backend.waitForStarted(ui_timing::kStartWaitMs)) {
        m_startedAtMs = monotonicMs();
        m_log.setStatus(m_loginWait.waiting()
                            ? QStringLiteral("Backend restarted (the last one ended: %1)").arg(m_lastEnd)
                            : QStringLiteral("Backend started"));
        // Held login lines first, then "ping": the backend sees the user's login step before
        // it is asked for its state.
        flushHeldLoginLines();
        sendLine(corvid::commandLine(corvid::Command::Ping));
        return;
    }

    const QString errorText = m_backend.errorString();
    m_log.append(QStringLiteral("backend: failed to start: ") + errorText);
    m_log.setStatus(QStringLiteral("Backend failed to start"));
    const bool missingProgram =
        m_backend.error() == QProcess::FailedToStart &&
        (errorText.contains(QLatin1String("No such file or directory"), Qt::CaseInsensitive) || !programExists);
    if (missingProgram && m_retryCount < ui_timing::kMissingProgramRetries) {
        const int delay = ui_timing::retryDelayMs(m_retryCount);
        m_log.append(QStringLiteral("backend: retry in %1 ms").arg(delay));
        ++m_retryCount;
        m_retryTimer->start(delay);
        m_log.setStatus(QStringLiteral("Backend retry %1/%2").arg(m_retryCount).arg(ui_timing::kMissingProgramRetries));
    }
}

void BackendLink::endLeftoverBackend(const QString &program) {
    const std::string dbDir = dataFile(m_dataDir, corvid::data_folder::kDatabaseDir).toStdString();
    const corvid::LeftoverBackend leftover = corvid::find_leftover_backend(dbDir, program.toStdString());
    if (leftover.pid <= 0) {
        if (leftover.reason != "the lock is free")
            m_log.append(
                QStringLiteral("backend: database lock held: %1").arg(QString::fromStdString(leftover.reason)));
        return;
    }
    const QString line = QStringLiteral("backend: ending the backend that holds the database lock: %1")
                             .arg(QString::fromStdString(leftover.reason));
    m_log.append(line);
    m_log.appendToFile(line);
    if (!corvid::end_leftover_backend(leftover.pid, corvid::backend_lock_path(dbDir)))
        m_log.append(QStringLiteral("backend: the lock is still held after ending pid %1").arg(leftover.pid));
}

QString BackendLink::lockHolderText() const {
    const std::string dbDir = dataFile(m_dataDir, corvid::data_folder::kDatabaseDir).toStdString();
    const std::string program = (m_appDir + QStringLiteral("/wirehost")).toStdString();
    const corvid::LeftoverBackend holder = corvid::find_leftover_backend(dbDir, program);
    // This interface's own backend still letting go of the lock is no other program.
    if (holder.holder_pid <= 0 || holder.holder_pid == QCoreApplication::applicationPid()) return QString();
    if (holder.holder_name.empty()) return QStringLiteral("pid %1").arg(holder.holder_pid);
    return QStringLiteral("%1 (pid %2)").arg(QString::fromStdString(holder.holder_name)).arg(holder.holder_pid);
}

void BackendLink::flushHeldLoginLines() {
    if (m_serviceMode || m_backend.state() != QProcess::Running || m_authQueue.isEmpty()) return;
    const QStringList held = m_authQueue.takeAll();
    m_loginLinesToChild = held;
    m_log.appendToFile(QStringLiteral("backend: flushing queued auth cmds=%1\n").arg(held.size()));
    for (const QString &line : held) sendLine(line);
}

bool BackendLink::drainOutput() {
    if (m_serviceMode || m_backend.state() != QProcess::Running) return false;
    bool activity = false;
    const QByteArray out = m_backend.readAllStandardOutput();
    if (!out.isEmpty()) {
        m_log.takeStdout(QString::fromUtf8(out));
        activity = true;
    }
    const QByteArray err = m_backend.readAllStandardError();
    if (!err.isEmpty()) {
        m_log.takeStderr(QString::fromUtf8(err));
        activity = true;
    }
    return activity;
}

void BackendLink::readStdout() {
    const QByteArray bytes = m_backend.readAllStandardOutput();
    if (!bytes.isEmpty()) m_log.takeStdout(QString::fromUtf8(bytes));
}

void BackendLink::readStderr() {
    const QByteArray bytes = m_backend.readAllStandardError();
    if (!bytes.isEmpty()) m_log.takeStderr(QString::fromUtf8(bytes));
}

void BackendLink::onStateChanged(QProcess::ProcessState state) {
    m_log.append(QStringLiteral("backend: state=%1").arg(stateNumber(state)));
    // Held lines are replayed by the start attempt itself, right before "ping".
}

void BackendLink::onError(QProcess::ProcessError error) {
    m_log.append(QStringLiteral("backend: process error=%1 (%2)").arg(int(error)).arg(m_backend.errorString()));
    m_log.setStatus(QStringLiteral("Backend error"));
}

void BackendLink::onFinished(int exitCode, QProcess::ExitStatus exitStatus) {
    // Whatever the child wrote last is still waiting in the channels.
    readStdout();
    readStderr();
    const QString line = QStringLiteral("backend: finished exitCode=%1 status=%2").arg(exitCode).arg(int(exitStatus));
    m_log.append(line);
    m_log.appendToFile(line);
    const bool lockedOut = exitStatus == QProcess::NormalExit && exitCode == 9;
    // It stopped at the database lock, before it read a line: the login lines are still to go.
    if (lockedOut) m_authQueue.restore(m_loginLinesToChild);
    m_loginLinesToChild.clear();
    if (lockedOut && m_retryCount < ui_timing::kLockedDatabaseRetries) {
        const int delay = ui_timing::retryDelayMs(m_retryCount);
        m_log.append(QStringLiteral("backend: tdlib db locked, retry in %1 ms").arg(delay));
        ++m_retryCount;
        m_retryTimer->start(delay);
        const QString holder = lockHolderText();
        m_log.setStatus(holder.isEmpty() ? QStringLiteral("Backend waiting for ZUVov lock %1/%2")
                                               .arg(m_retryCount)
                                               .arg(ui_timing::kLockedDatabaseRetries)
                                         : QStringLiteral("Data in use by another program: %1; waiting %2/%3")
                                               .arg(holder)
                                               .arg(m_retryCount)
                                               .arg(ui_timing::kLockedDatabaseRetries));
        return;
    }
    if (lockedOut) {
        // The waits are over and another program still has the data: the user can close it,
        // and the next line sent (a login step) starts a backend again.
        const QString holder = lockHolderText();
        const QString text =
            holder.isEmpty()
                ? QStringLiteral("The data is in use by another program. Close it, then try again.")
                : QStringLiteral("The data is in use by another program: %1. Close it, then try again.").arg(holder);
        m_log.append(QStringLiteral("backend: the database stays locked: ") + text);
        m_log.setStatus(text);
        emit toastRequested(text);
        emit childFinished();
        return;
    }
    if (!m_quitting && m_loggedIn && (exitStatus == QProcess::CrashExit || exitCode != 0)) {
        // Lines the dead backend had not read are gone: the parts give back what they can
        // before the new one starts.
        emit childFinished();
        restartAfterUnexpectedEnd(howItEnded(exitCode, exitStatus));
        return;
    }
    m_log.setStatus(QStringLiteral("Backend finished"));
    emit childFinished();
}

void BackendLink::restartAfterUnexpectedEnd(const QString &how) {
    if (m_startedAtMs > 0 && monotonicMs() - m_startedAtMs >= ui_timing::kRanLongEnoughMs) m_unexpectedEnds = 0;
    ++m_unexpectedEnds;
    m_lastEnd = how;
    m_loginWait.begin();
    if (m_unexpectedEnds > ui_timing::kUnexpectedEndRestarts) {
        // It keeps ending: no more restarts of its own; the next command line starts one.
        const QString line = QStringLiteral("backend: ended unexpectedly (%1), %2 times in a row; not restarted")
                                 .arg(how)
                                 .arg(m_unexpectedEnds);
        m_log.append(line);
        m_log.appendToFileKept(line);
        m_log.setStatus(QStringLiteral("Backend keeps ending (%1)").arg(how));
        m_unexpectedEnds = 0;
        return;
    }
    const int delay = m_unexpectedEnds == 1 ? 0 : ui_timing::retryDelayMs(m_unexpectedEnds - 2);
    const QString line = QStringLiteral("backend: ended unexpectedly (%1); restart in %2 ms").arg(how).arg(delay);
    // The start that follows empties "ui_debug.log": the reason is kept over it.
    m_log.append(line);
    m_log.appendToFileKept(line);
    m_log.setStatus(QStringLiteral("Backend ended unexpectedly (%1); restarting").arg(how));
    // Every restart is told, with its count when the backend ended again soon after the last
    // one; lines held meanwhile add no "Starting backend" of their own.
    emit toastRequested(backend_restart_toast(m_unexpectedEnds));
    m_lastStartToastSecs = QDateTime::currentSecsSinceEpoch();
    m_retryCount = 0;
    m_retryTimer->start(delay);
}

void BackendLink::backendAnnounced(qint64 pid) { m_announcedPid = pid; }

QStringList BackendLink::heldUntilReady() const {
    QStringList lines;
    for (const std::string &line : m_loginWait.lines()) lines.append(QString::fromStdString(line));
    return lines;
}

void BackendLink::loginReady() {
    m_loggedIn = true;
    if (!m_loginWait.waiting()) return;
    if (!m_serviceMode && (m_backend.state() != QProcess::Running || m_announcedPid != m_backend.processId())) {
        // The Ready of a backend that has ended since (its successor announces itself before
        // its own Ready): the lines wait for the one that runs now.
        m_log.append(QStringLiteral("backend: a Ready from an ended backend; %1 held line(s) wait for the new one")
                         .arg(m_loginWait.size()));
        return;
    }
    const std::vector<std::string> held = m_loginWait.release();
    m_log.setStatus(QStringLiteral("Backend restarted (the last one ended: %1)").arg(m_lastEnd));
    if (held.empty()) return;
    m_log.appendToFile(QStringLiteral("backend: restarted; sending held cmds=%1\n").arg(held.size()));
    for (const std::string &line : held) sendLine(QString::fromStdString(line));
    emit heldLinesHandedOver();
}

void BackendLink::loginLost(bool realLogout) {
    m_loggedIn = false;
    if (!realLogout) return;
    const std::size_t dropped = m_loginWait.drop();
    if (dropped == 0) return;
    m_log.append(QStringLiteral("backend: the login ended; %1 held line(s) dropped").arg(dropped));
}

std::optional<SendResult> BackendLink::holdUntilReady(const QString &line, const QString &word) {
    // Every line passes here: most while nothing waits.
    if (!m_loginWait.waiting()) return std::nullopt;
    // Every line held is sent or given back: one that finds no room is refused now, while its
    // sender can still give it back.
    switch (m_loginWait.hold(line.toStdString(), corvid::LoginWaitQueue::WhenFull::RefuseTheLine)) {
        case corvid::LoginWaitQueue::Hold::GoesNow:
            return std::nullopt;
        case corvid::LoginWaitQueue::Hold::Refused:
            refuseForNoRoom(word, int(m_loginWait.size()),
                            QStringLiteral("Not sent: too much is waiting for the backend"));
            if (!m_serviceMode && m_backend.state() == QProcess::NotRunning) scheduleStartFromSendLine(word);
            return SendResult::Refused;
        case corvid::LoginWaitQueue::Hold::Held:
            break;
    }
    m_log.append(QStringLiteral("backend: restarting (held %1)").arg(word.left(80)));
    m_log.appendToFile(QStringLiteral("backend: restarting; held cmd=%1 state=%2\n")
                           .arg(word.left(80))
                           .arg(stateNumber(m_backend.state())));
    if (!m_serviceMode && m_backend.state() == QProcess::NotRunning) scheduleStartFromSendLine(word);
    return SendResult::Held;
}

SendResult BackendLink::sendLine(const QString &rawLine) {
    const QString line = rawLine.trimmed();
    if (line.isEmpty()) return SendResult::Ignored;
    const QString word = command_word(line);
    const bool react = line.startsWith(QLatin1String("react "));

    if (command_line_has_control_char(line)) {
        // A line feed inside a line would be a second command to the backend.
        const QString refused =
            QStringLiteral("ui: refused command with control characters: %1").arg(loggable_command_line(line));
        m_log.append(refused);
        m_log.appendToFile(refused);
        return SendResult::Refused;
    }
    if (react)
        m_log.appendToFile(QStringLiteral("react: sendLine begin use_service_backend=%1 line=%2\n")
                               .arg(m_serviceMode ? 1 : 0)
                               .arg(line.left(240)));

    if (m_serviceMode && !m_serviceStartAnswered && is_login_command_word(word)) {
        // START replaces the backend the service runs: a login step sent before the service
        // has taken START would reach a backend that START ends.
        m_authQueue.hold(line);
        m_log.append(QStringLiteral("ui: service not started yet (held %1)").arg(word));
        m_log.appendToFile(QStringLiteral("backend: service not started; held auth cmd=%1\n").arg(word));
        return SendResult::Held;
    }
    if (m_serviceMode) {
        // A new run of the service runs a new backend: what needs a login waits for its Ready.
        if (const std::optional<SendResult> held = holdUntilReady(line, word)) return *held;
        const SendResult result = sendDatagram(line);
        if (react)
            m_log.appendToFile(
                QStringLiteral("react: sendLine via service ok=%1\n").arg(result == SendResult::Sent ? 1 : 0));
        return result;
    }

    // A backend being started again after it ended takes these only once it is logged in.
    if (const std::optional<SendResult> held = holdUntilReady(line, word)) return *held;
    if (m_backend.state() == QProcess::Running) return sendLocal(line);

    if (react)
        m_log.appendToFile(
            QStringLiteral("react: sendLine abort backend_state=%1\n").arg(stateNumber(m_backend.state())));
    SendResult result;
    if (is_login_command_word(word)) {
        m_authQueue.hold(line);
        m_log.append(QStringLiteral("backend: not running (queued %1)").arg(word));
        m_log.appendToFile(QStringLiteral("backend: not running; queued auth cmd=%1 state=%2\n")
                               .arg(word)
                               .arg(stateNumber(m_backend.state())));
        result = SendResult::Held;
    } else {
        m_log.append(QStringLiteral("backend: not running"));
        m_log.appendToFile(QStringLiteral("backend: not running; drop cmd=%1 state=%2\n")
                               .arg(word.left(80))
                               .arg(stateNumber(m_backend.state())));
        result = SendResult::NotRunning;
    }
    scheduleStartFromSendLine(word);
    return result;
}

void BackendLink::scheduleStartFromSendLine(const QString &word) {
    if (m_backend.state() == QProcess::NotRunning && !m_retryTimer->isActive()) {
        m_retryCount = 0;
        m_retryTimer->start(0);
        m_log.appendToFile(QStringLiteral("backend: scheduled start why=%1\n")
                               .arg((QStringLiteral("sendLine:") + word.left(80)).left(120)));
    }
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (now - m_lastStartToastSecs >= 2) {
        m_lastStartToastSecs = now;
        emit toastRequested(QStringLiteral("Starting backend\u2026"));
    }
}

SendResult BackendLink::sendLocal(const QString &line) {
    const bool react = line.startsWith(QLatin1String("react "));
    const QByteArray bytes = line.toUtf8() + '\n';
    const qint64 written = m_backend.write(bytes);
    if (written < 0) {
        m_log.append(QStringLiteral("backend: write failed: ") + m_backend.errorString());
        if (react)
            m_log.appendToFile(QStringLiteral("react: sendLine write failed err=%1\n").arg(m_backend.errorString()));
        return SendResult::Failed;
    }
    if (!m_backend.waitForBytesWritten(ui_timing::kWriteWaitMs) && m_backend.bytesToWrite() > 0) {
        // The bytes stay in the process object's buffer and leave later.
        m_log.append(QStringLiteral("backend: waitForBytesWritten timeout/error: ") + m_backend.errorString() +
                     QLatin1Char('\n'));
        if (react)
            m_log.appendToFile(
                QStringLiteral("react: sendLine waitForBytesWritten timeout/error: %1\n").arg(m_backend.errorString()));
    }
    if (react) m_log.appendToFile(QStringLiteral("react: sendLine done written=%1\n").arg(written));
    return SendResult::Sent;
}

SendResult BackendLink::sendDatagram(const QString &line) {
    if (m_serviceToken.isEmpty()) {
        const corvid::ServiceTokenResult token = corvid::load_or_create_service_token(m_dataDir.toStdString());
        if (token.token.empty()) {
            m_log.append(QStringLiteral("ui: service token unavailable: %1").arg(QString::fromStdString(token.error)));
            return SendResult::Failed;
        }
        m_serviceToken = QByteArray::fromStdString(token.token);
    }
    if (!service_line_fits(line)) {
        m_log.append(QStringLiteral("ui: command too long for the service (%1 bytes), not sent: %2")
                         .arg(line.toUtf8().size())
                         .arg(loggable_command_line(line, 80)));
        emit toastRequested(QStringLiteral("Not sent: too long"));
        return SendResult::Refused;
    }
    // The port may have changed hands since the last proof: every batch waits for its own.
    return holdUntilProven(line);
}

bool BackendLink::openCommandSocket() {
    if (m_commandSocket >= 0) return true;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        m_log.append(QStringLiteral("ui: service cmd socket() failed errno=%1").arg(errno));
        return false;
    }
    // Connected: only datagrams from the service's port come in, and a port nobody holds
    // shows as ECONNREFUSED.
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(m_servicePort));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) != 0) {
        m_log.append(QStringLiteral("ui: service cmd connect() failed errno=%1").arg(errno));
        ::close(fd);
        return false;
    }
    m_commandSocket = fd;
    m_commandNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_commandNotifier, &QSocketNotifier::activated, this, &BackendLink::readServiceAnswers);
    return true;
}

int BackendLink::transmit(const QByteArray &datagram, bool retryRefused) {
    if (!openCommandSocket()) return EBADF;
    // A refusal is the late report of an earlier datagram that found nobody on the port. A
    // challenge goes again at once; a command line does not: whoever holds the port now has
    // to prove itself first.
    for (int attempt = 0; attempt < (retryRefused ? 2 : 1); ++attempt) {
        if (::send(m_commandSocket, datagram.constData(), static_cast<size_t>(datagram.size()), 0) >= 0) return 0;
        if (errno != ECONNREFUSED) return errno;
    }
    return ECONNREFUSED;
}

SendResult BackendLink::holdUntilProven(const QString &line) {
    if (m_unprovenLines.size() >= kMaxUnprovenLines) {
        refuseForNoRoom(command_word(line), m_unprovenLines.size(),
                        QStringLiteral("Not sent: too much is waiting for the background service"));
        askServiceProof();
        return SendResult::Refused;
    }
    m_unprovenLines.append(line);
    askServiceProof();
    return SendResult::Held;
}

void BackendLink::refuseForNoRoom(const QString &word, int waiting, const QString &toast) {
    const QString line =
        QStringLiteral("backend: %1 line(s) wait already; refused cmd=%2").arg(waiting).arg(word.left(80));
    m_log.append(line);
    m_log.appendToFile(line);
    // After what the sender says of its refused line ("Not sent"), so the reason is what stays.
    QTimer::singleShot(0, this, [this, toast] { emit toastRequested(toast); });
}

void BackendLink::askServiceProof() {
    if (m_proof == ServiceProof::Asking) return;
    m_reaskTimer->stop();
    m_proof = ServiceProof::Asking;
    m_nonce = corvid::make_service_nonce();
    m_challengesSent = 0;
    m_wrongProofLogged = false;
    sendChallenge();
}

void BackendLink::sendChallenge() {
    ++m_challengesSent;
    const int err = transmit(corvid::service_challenge_datagram(m_nonce), true);
    if (err != 0 && err != ECONNREFUSED)
        m_log.append(QStringLiteral("ui: service challenge not sent errno=%1").arg(err));
    m_challengeTimer->start(ui_timing::serviceChallengeWaitMs());
}

void BackendLink::onChallengeUnanswered() {
    if (m_proof != ServiceProof::Asking) return;
    if (m_challengesSent < ui_timing::kServiceChallengeTries) {
        sendChallenge();
        return;
    }
    m_proof = ServiceProof::NoAnswer;
    m_log.append(QStringLiteral("ui: no corvid-service answers on 127.0.0.1:%1; nothing sent there (%2 lines wait)")
                     .arg(m_servicePort)
                     .arg(m_unprovenLines.size()));
    m_log.setStatus(QStringLiteral("Backend: service not answering"));
    // The lines wait for a service that proves itself: asked again from time to time, and by
    // the next line.
    if (!m_unprovenLines.isEmpty()) m_reaskTimer->start(ui_timing::serviceReaskMs());
    if (m_toldNotAnswering) return;
    m_toldNotAnswering = true;
    emit toastRequested(QStringLiteral("The background service does not answer"));
}

void BackendLink::onReask() {
    if (!m_unprovenLines.isEmpty()) askServiceProof();
}

void BackendLink::readServiceAnswers() {
    char buffer[512];
    for (;;) {
        const ssize_t n = ::recv(m_commandSocket, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0) {
            // Refused: an earlier datagram found nobody on the port; the challenge's own tries
            // tell more.
            if (errno == EINTR || errno == ECONNREFUSED) continue;
            return;
        }
        const QByteArray datagram(buffer, static_cast<int>(n));
        // Answers to another round's challenge (a late one, or to one of its tries) are not
        // this round's.
        if (m_proof != ServiceProof::Asking || !corvid::is_service_proof_for(datagram, m_nonce)) continue;
        const std::optional<QByteArray> run = corvid::read_service_proof(datagram, m_serviceToken, m_nonce);
        if (!run) {
            if (!m_wrongProofLogged)
                m_log.append(
                    QStringLiteral("ui: the program on 127.0.0.1:%1 is not this install's service").arg(m_servicePort));
            m_wrongProofLogged = true;
            continue;
        }
        m_challengeTimer->stop();
        // The proof is this batch's: the next line asks for a fresh one.
        m_proof = ServiceProof::None;
        const bool firstProof = m_serviceRun.isEmpty();
        const bool newRun = !firstProof && *run != m_serviceRun;
        if (*run != m_serviceRun || m_toldNotAnswering)
            m_log.append(QStringLiteral("ui: corvid-service on 127.0.0.1:%1 proved itself%2")
                             .arg(m_servicePort)
                             .arg(newRun ? QStringLiteral(" (a new run of it)") : QString()));
        if (firstProof || m_toldNotAnswering) m_log.setStatus(QStringLiteral("Backend: service"));
        m_toldNotAnswering = false;
        m_serviceRun = *run;
        if (newRun && m_loggedIn) holdForNewServiceRun();
        sendProvenLines();
    }
}

void BackendLink::holdForNewServiceRun() {
    // The service ended and was started again since the last batch: the backend it runs (or
    // starts for these lines) is a new one, which refuses what needs a login until it is
    // logged in, as a local backend started again does.
    m_loginWait.begin();
    m_lastEnd = QStringLiteral("the service ended");
    // These lines were taken already (held): they move whole, whatever the held bound.
    QStringList now;
    for (const QString &line : std::as_const(m_unprovenLines)) {
        if (m_loginWait.hold(line.toStdString(), corvid::LoginWaitQueue::WhenFull::KeepPastTheBound) ==
            corvid::LoginWaitQueue::Hold::GoesNow) {
            now.append(line);
            continue;
        }
        m_log.append(QStringLiteral("backend: restarting (held %1)").arg(command_word(line).left(80)));
    }
    // "state" starts the new service's backend when it has none yet and has it tell its login,
    // whose Ready sends what waits (it may be logged in already).
    now.prepend(corvid::commandLine(corvid::Command::State));
    m_unprovenLines = now;
}

void BackendLink::sendProvenLines() {
    const bool any = !m_unprovenLines.isEmpty();
    // A refusal still pending is the late report of a challenge that found nobody before the
    // service answered; from here on a refusal means that a line of this batch found nobody.
    int pending = 0;
    socklen_t length = sizeof pending;
    ::getsockopt(m_commandSocket, SOL_SOCKET, SO_ERROR, &pending, &length);
    while (!m_unprovenLines.isEmpty()) {
        const corvid::ServiceCommandSeal seal{m_serviceRun.toStdString(), m_session.toStdString(), ++m_commandCounter};
        const int err = transmit(build_service_datagram(m_serviceToken, seal, m_unprovenLines.first()), false);
        if (err != 0) {
            m_log.append(QStringLiteral("ui: service cmd send failed errno=%1; %2 line(s) wait for the next proof")
                             .arg(err)
                             .arg(m_unprovenLines.size()));
            m_reaskTimer->start(ui_timing::serviceChallengeWaitMs());
            return;
        }
        m_unprovenLines.removeFirst();
    }
    if (any) emit heldLinesHandedOver();
}

bb::system::InvokeTargetReply *BackendLink::startService(bb::system::InvokeManager *invokeManager) {
    bb::system::InvokeRequest request;
    request.setTarget(QStringLiteral("com.nimbo.corvid.service"));
    request.setAction(QStringLiteral("com.nimbo.corvid.service.START"));
    request.setMimeType(QStringLiteral("text/plain"));
    request.setUri(QStringLiteral("local:///"));
    bb::system::InvokeTargetReply *reply = invokeManager ? invokeManager->invoke(request) : nullptr;
    if (!reply)
        m_log.append(QStringLiteral("ui: invoke headless failed (no reply) verb=%1").arg(QStringLiteral("START")));
    if (m_serviceMode) {
        QTimer::singleShot(800, this, &BackendLink::requestState);
        // Answered or failed, the held login lines go out then: nothing better will come.
        if (reply)
            connect(reply, &bb::system::InvokeTargetReply::finished, this, &BackendLink::onServiceStartAnswered);
        else
            onServiceStartAnswered();
    }
    return reply;
}

void BackendLink::onServiceStartAnswered() {
    if (m_serviceStartAnswered) return;
    m_serviceStartAnswered = true;
    // The service may have just come up: lines that found none ask again.
    if (!m_unprovenLines.isEmpty()) askServiceProof();
    if (m_authQueue.isEmpty()) return;
    const QStringList held = m_authQueue.takeAll();
    m_log.appendToFile(QStringLiteral("backend: service started; sending held auth cmds=%1\n").arg(held.size()));
    for (const QString &line : held) sendDatagram(line);
}

void BackendLink::requestState() { sendLine(corvid::commandLine(corvid::Command::State)); }

void BackendLink::stopForQuit() {
    m_quitting = true;
    m_retryTimer->stop();
    if (!m_serviceMode && m_backend.state() == QProcess::Running) {
        m_log.append(QStringLiteral("backend: stopping (ui exit)"));
        // Straight to the child, not through sendLine: nothing may hold or refuse it now.
        m_backend.write("quit\n");
        m_backend.waitForBytesWritten(ui_timing::kQuitWriteWaitMs);
        m_backend.terminate();
        if (!m_backend.waitForFinished(ui_timing::kQuitFinishWaitMs)) {
            m_backend.kill();
            m_backend.waitForFinished(ui_timing::kQuitFinishWaitMs);
        }
    }
    closeCommandSocket();
}

void BackendLink::closeCommandSocket() {
    if (m_commandSocket < 0) return;
    delete m_commandNotifier;
    m_commandNotifier = nullptr;
    ::close(m_commandSocket);
    m_commandSocket = -1;
    m_challengeTimer->stop();
    m_reaskTimer->stop();
    if (m_proof == ServiceProof::Asking) m_proof = ServiceProof::None;
}
