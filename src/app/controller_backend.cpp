// The backend link: the wirehost child in local mode, command datagrams to corvid-service in
// service mode, the held login lines and the retries of a failed or locked start.
#include "app/controller.h"

#include "ui_kit/data_file.h"

#include "event_link/command_lines.h"

#include "calls/calls_controller.h"
#include "links/invocations.h"

#include "app/command_line.h"
#include "ui_kit/env_list.h"
#include "app/service_datagram.h"
#include "app/ui_timing.h"

#include "common/service_token.h"
#include "common/shared_settings.h"

#include <bb/cascades/textcontrols.h>
#include <bb/system/InvokeManager.h>
#include <bb/system/InvokeRequest.h>
#include <bb/system/InvokeTargetReply.h>
#include <corvid/platform/paths.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Turns a process state into the digit written after "state=" in the log lines: NotRunning 0,
// Starting 1, Running 2. A value the switch does not match is also logged as 0.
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

}  // namespace

// The backend's environment starts as a copy of the UI's own system environment. The fixed keys
// are upserted first and the shared settings files are loaded after them, so a key those files are
// allowed to set lands on top of the fixed values. The result is only used for a local start.
QStringList DuVezudOzoda::buildBackendEnvironment() {
    QStringList env = QProcessEnvironment::systemEnvironment().toStringList();
    upsert_env(env, QStringLiteral("OPENSSL_armcap"), QStringLiteral("0"));
    upsert_env(env, QStringLiteral("ZUVOV_LOG_VERBOSITY"), QStringLiteral("2"));
    upsert_env(env, QStringLiteral("TG_AUTO_SEND_PHONE"), QStringLiteral("0"));
    upsert_env(env, QStringLiteral("ZUVOV_DB_DIR"), dataFile(m_dataDir, corvid::data_folder::kDatabaseDir));
    upsert_env(env, QStringLiteral("ZUVOV_FILES_DIR"), m_zuvovFilesDir);
    upsert_env(env, QStringLiteral("ZUVOV_LOG_FILE"), m_backendLogPath);
    upsert_env(env, QStringLiteral("BACKEND_EVENTS_FILE"), m_eventsPath);
    upsert_env(env, QStringLiteral("BACKEND_EVENTS_APPEND"), QStringLiteral("1"));
    upsert_env(env, QStringLiteral("LD_LIBRARY_PATH"), m_appDir);

    // The shared settings files may set the backend's own switches and credentials only:
    // other applications can write that folder, so paths, the events file and LD_* stay ours.
    const QString folder = corvid::platform::devicePath(QLatin1String(corvid::kSharedSettingsFolder));
    // Each named settings file is loaded in turn, through the same allow filter. Every key the
    // filter refuses comes back in refused and gets its own log line; the rest of that file still
    // applies.
    for (const char *name : corvid::kBackendSettingsFiles) {
        QStringList refused;
        load_env_file(env, folder + QLatin1Char('/') + QLatin1String(name), settings_key_allowed_for_backend, &refused);
        for (const QString &key : refused)
            appendLog(QStringLiteral("ui: settings %1: key %2 not allowed, ignored\n").arg(QLatin1String(name), key));
    }
    // This is read after the settings files are loaded, so the switch can come from them or from
    // the inherited environment. The logs folder is created before the mirror file's path is
    // handed to the backend.
    if (get_env_value(env, QStringLiteral("LOG_TO_SHARED")) == QLatin1String("1")) {
        const QString logs = folder + QStringLiteral("/logs");
        QDir().mkpath(logs);
        upsert_env(env, QStringLiteral("ZUVOV_LOG_MIRROR_FILE"), dataFile(logs, corvid::data_folder::kBackendLog));
    }

    // A phone number from the settings only fills an empty login field, so it never replaces what
    // the user typed. The field may not exist yet, which is why the pointer is checked.
    const QString phone = get_env_value(env, QStringLiteral("TG_PHONE_NUMBER"));
    if (!phone.isEmpty() && phoneField && phoneField->text().isEmpty()) phoneField->setText(phone);
    return env;
}

// Every attempt recomputes the data paths, empties the UI log, sets the backend log's read
// position and prepares the events tail. In service mode it stops there; otherwise it launches the
// wirehost child. The retry timer calls it again through onBackendRetryTimeout.
void DuVezudOzoda::startBackendAttempt() {
    m_backendLogPath = dataFile(m_dataDir, corvid::data_folder::kBackendLog);
    m_uiLogPath = dataFile(m_dataDir, corvid::data_folder::kUiDebugLog);
    m_eventsPath = dataFile(m_dataDir, corvid::data_folder::kEventsFile);
    m_zuvovFilesDir = dataFile(m_dataDir, corvid::data_folder::kFilesDir);
    QDir().mkpath(m_zuvovFilesDir);

    {
        // The UI debug log is truncated on every attempt, including retries, and left readable and
        // writable by its owner only.
        QFile uiLog(m_uiLogPath);
        if (uiLog.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            uiLog.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            uiLog.close();
        }
    }

    {
        QFile backendLog(m_backendLogPath);
        // The read position starts at the log's present size, so output of earlier runs is not
        // read again. If the file cannot be opened, as when it does not exist yet, reading starts
        // at 0. A half line held from before is discarded.
        m_backendLogOffset = backendLog.open(QIODevice::ReadOnly) ? backendLog.size() : 0;
        m_backendLogPartial.clear();
    }

    m_eventsTail.setPath(m_eventsPath.toStdString());
    trimEventsFileBeforeStart();
    // On the first attempt the tail jumps to the end, so events from earlier runs are not
    // dispatched. Later attempts keep the position and only call lowerOffsetToSize. The trim above
    // runs before either step.
    if (!m_eventsOffsetInitialised) {
        m_eventsTail.skipToEnd();
        m_eventsOffsetInitialised = true;
    } else {
        m_eventsTail.lowerOffsetToSize();
    }

    // Whether the program exists is checked once here. That answer feeds both the log line and the
    // missing-program test after a failed start.
    const QString program = m_appDir + QStringLiteral("/wirehost");
    const bool programExists = QFileInfo::exists(program);
    appendLog(QStringLiteral("appDir=") + m_appDir + QLatin1Char('\n'));
    appendLog(QStringLiteral("dataDir=") + m_dataDir + QLatin1Char('\n'));
    appendLog(QStringLiteral("homeDir=") + QDir::homePath() + QLatin1Char('\n'));
    appendLog(QStringLiteral("cwd=") + QDir::currentPath() + QLatin1Char('\n'));
    appendLog(QStringLiteral("backendExists=") + (programExists ? QStringLiteral("true") : QStringLiteral("false")) +
              QLatin1Char('\n'));
    appendLog(QStringLiteral("eventsFile=") + m_eventsPath + QLatin1Char('\n'));
    appendUiFileLog(QStringLiteral("startBackendAttempt use_service_backend=%1\n").arg(m_serviceMode ? 1 : 0));

    // In service mode no child is started and no environment is built; commands leave through
    // sendDatagram.
    if (m_serviceMode) {
        setStatus(QStringLiteral("Backend: service"));
        appendLog(QStringLiteral("ui: backend via headless service (cmd port %1)\n").arg(m_servicePort));
        appendUiFileLog(QStringLiteral("backend: service\n"));
        return;
    }

    const QStringList env = buildBackendEnvironment();
    m_backend.setWorkingDirectory(m_appDir);
    m_backend.setEnvironment(env);
    m_backend.setProcessChannelMode(QProcess::SeparateChannels);
    // The signals are connected on the first local attempt only. Connecting them again on each
    // retry would run every handler once per attempt for a single signal.
    if (!m_processSignalsConnected) {
        m_processSignalsConnected = true;
        connect(&m_backend, &QProcess::stateChanged, this, &DuVezudOzoda::onBackendStateChanged);
        connect(&m_backend, &QProcess::errorOccurred, this, &DuVezudOzoda::onBackendError);
        connect(&m_backend, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
                &DuVezudOzoda::onBackendFinished);
        connect(&m_backend, &QProcess::readyReadStandardOutput, this, &DuVezudOzoda::onStdout);
        connect(&m_backend, &QProcess::readyReadStandardError, this, &DuVezudOzoda::onStderr);
    }

    appendLog(QStringLiteral("backend: starting ") + program + QLatin1Char('\n'));
    appendUiFileLog(QStringLiteral("backend: starting %1\n").arg(program));

    // A child still running or starting is killed and waited for, up to kKillWaitMs, before the
    // same process object is started again.
    if (m_backend.state() != QProcess::NotRunning) {
        m_backend.kill();
        m_backend.waitForFinished(ui_timing::kKillWaitMs);
    }

    m_backend.setProgram(program);
    m_backend.setArguments({});
    m_backend.start(QIODevice::ReadWrite);
    // This blocks the UI thread for up to kStartWaitMs.
    if (m_backend.waitForStarted(ui_timing::kStartWaitMs)) {
        setStatus(QStringLiteral("Backend started"));
        // Held login lines first, then "ping": the backend sees the user's login step before
        // it is asked for its state.
        flushHeldLoginLines();
        sendLine(corvid::commandLine(corvid::Command::Ping));
        return;
    }

    const QString errorText = m_backend.errorString();
    appendLog(QStringLiteral("backend: failed to start: ") + errorText + QLatin1Char('\n'));
    setStatus(QStringLiteral("Backend failed to start"));
    // Only this case is retried: the process failed to start and either the error text reports a
    // missing file or the program was absent when checked above. Any other failure ends with the
    // status "Backend failed to start".
    const bool missingProgram =
        m_backend.error() == QProcess::FailedToStart &&
        (errorText.contains(QLatin1String("No such file or directory"), Qt::CaseInsensitive) || !programExists);
    // The delay is computed before the count is raised. The first retry therefore waits
    // retryDelayMs(0) and the status reads "Backend retry 1/N", where N is kMissingProgramRetries.
    if (missingProgram && m_retryCount < ui_timing::kMissingProgramRetries) {
        const int delay = ui_timing::retryDelayMs(m_retryCount);
        appendLog(QStringLiteral("backend: retry in %1 ms\n").arg(delay));
        ++m_retryCount;
        m_retryTimer->start(delay);
        setStatus(QStringLiteral("Backend retry %1/%2").arg(m_retryCount).arg(ui_timing::kMissingProgramRetries));
    }
}

// The local backend appends to the events file and nothing else shortens it, so without this
// the file would grow for the life of the installation. Before a local start, with no child
// running, a file over the limit is read to its end (nothing unread is lost) and emptied.
void DuVezudOzoda::trimEventsFileBeforeStart() {
    // Nothing is trimmed in service mode, or while a child could still be appending to the file.
    if (m_serviceMode || m_backend.state() != QProcess::NotRunning) return;
    QFileInfo info(m_eventsPath);
    // The file must be strictly larger than kEventsFileTrimBytes; a file exactly at the limit is
    // kept.
    if (!info.exists() || info.size() <= kEventsFileTrimBytes) return;
    // Once the tail has a position, the unread rest of the file is dispatched first. Before the
    // first start there is nothing to dispatch, because the tail is about to skip to the end
    // anyway.
    if (m_eventsOffsetInitialised) {
        bool activity = false;
        dispatchEventsFile(&activity);
    }
    QFile file(m_eventsPath);
    // The tail only skips to the end when the file really was emptied. If the open or the resize
    // fails, the file and the read position stay as they were. The logged size is the one measured
    // before the trim.
    if (file.open(QIODevice::ReadWrite) && file.resize(0)) {
        appendLog(QStringLiteral("ui: events file emptied before backend start (%1 bytes)\n").arg(info.size()));
        m_eventsTail.skipToEnd();
    }
}

// Only a running local child receives the held lines. takeAll empties the queue, so each held line
// is sent once. While Running, sendLine passes each one to sendLocal instead of holding it again.
void DuVezudOzoda::flushHeldLoginLines() {
    if (m_serviceMode || m_backend.state() != QProcess::Running || m_authQueue.isEmpty()) return;
    const QStringList held = m_authQueue.takeAll();
    appendUiFileLog(QStringLiteral("backend: flushing queued auth cmds=%1\n").arg(held.size()));
    for (const QString &line : held) sendLine(line);
}

void DuVezudOzoda::onBackendStateChanged(QProcess::ProcessState state) {
    appendLog(QStringLiteral("backend: state=%1\n").arg(stateNumber(state)));
    // Held lines are replayed by the start attempt itself, right before "ping".
}

void DuVezudOzoda::onBackendError(QProcess::ProcessError error) {
    appendLog(QStringLiteral("backend: process error=%1 (%2)\n").arg(int(error)).arg(m_backend.errorString()));
    setStatus(QStringLiteral("Backend error"));
}

// The exit log line and any retry come after the last output has been read.
void DuVezudOzoda::onBackendFinished(int exitCode, QProcess::ExitStatus exitStatus) {
    // Whatever the child wrote last is still waiting in the channels.
    onStdout();
    onStderr();
    const QString line = QStringLiteral("backend: finished exitCode=%1 status=%2\n").arg(exitCode).arg(int(exitStatus));
    appendLog(line);
    appendUiFileLog(line);
    // A normal exit with code 9 is treated as a locked database and retried up to
    // kLockedDatabaseRetries times. This shares m_retryCount with the missing-program retries, so
    // retries already spent on one kind count against the other.
    if (exitStatus == QProcess::NormalExit && exitCode == 9 && m_retryCount < ui_timing::kLockedDatabaseRetries) {
        const int delay = ui_timing::retryDelayMs(m_retryCount);
        appendLog(QStringLiteral("backend: tdlib db locked, retry in %1 ms\n").arg(delay));
        ++m_retryCount;
        m_retryTimer->start(delay);
        setStatus(QStringLiteral("Backend waiting for ZUVov lock %1/%2")
                      .arg(m_retryCount)
                      .arg(ui_timing::kLockedDatabaseRetries));
        return;
    }
    setStatus(QStringLiteral("Backend finished"));
}

// A retry is a full new attempt: paths, logs and events tail are reset as well.
void DuVezudOzoda::onBackendRetryTimeout() { startBackendAttempt(); }

// The line is trimmed, refused if it holds control characters, then routed. In service mode it
// goes out as a datagram; to a running child it is written locally. Otherwise a login command is
// held, any other command is dropped, and in both cases a start is scheduled.
SendResult DuVezudOzoda::sendLine(const QString &rawLine) {
    const QString line = rawLine.trimmed();
    if (line.isEmpty()) return SendResult::Ignored;
    const QString word = command_word(line);
    // The react prefix only turns on the extra UI-log lines.
    const bool react = line.startsWith(QLatin1String("react "));

    // The test runs on the trimmed line, so "ping\n" is sent as "ping", while "code 1\nping" is
    // refused whole.
    if (command_line_has_control_char(line)) {
        // A line feed inside a line would be a second command to the backend.
        appendLog(QStringLiteral("ui: refused command with control characters: %1\n").arg(loggable_command_line(line)));
        appendUiFileLog(
            QStringLiteral("ui: refused command with control characters: %1\n").arg(loggable_command_line(line)));
        return SendResult::Refused;
    }
    if (react)
        appendUiFileLog(QStringLiteral("react: sendLine begin use_service_backend=%1 line=%2\n")
                            .arg(m_serviceMode ? 1 : 0)
                            .arg(line.left(240)));

    if (m_serviceMode) {
        const SendResult result = sendDatagram(line);
        if (react)
            appendUiFileLog(
                QStringLiteral("react: sendLine via service ok=%1\n").arg(result == SendResult::Sent ? 1 : 0));
        return result;
    }

    if (m_backend.state() == QProcess::Running) return sendLocal(line);

    if (react)
        appendUiFileLog(QStringLiteral("react: sendLine abort backend_state=%1\n").arg(stateNumber(m_backend.state())));
    SendResult result;
    // Held login lines are replayed by flushHeldLoginLines right after the next successful start.
    // A dropped command returns NotRunning, and the login actions report that as "Not sent".
    if (is_login_command_word(word)) {
        m_authQueue.hold(line);
        appendLog(QStringLiteral("backend: not running (queued %1)\n").arg(word));
        appendUiFileLog(QStringLiteral("backend: not running; queued auth cmd=%1 state=%2\n")
                            .arg(word)
                            .arg(stateNumber(m_backend.state())));
        result = SendResult::Held;
    } else {
        appendLog(QStringLiteral("backend: not running\n"));
        appendUiFileLog(QStringLiteral("backend: not running; drop cmd=%1 state=%2\n")
                            .arg(word.left(80))
                            .arg(stateNumber(m_backend.state())));
        result = SendResult::NotRunning;
    }
    scheduleStartFromSendLine(word);
    return result;
}

void DuVezudOzoda::scheduleStartFromSendLine(const QString &word) {
    // A start is only scheduled when no process is present and no retry is pending. The count is
    // reset, so a start the user triggers gets the full number of retries. A zero-delay timer runs
    // the attempt from the event loop rather than inside sendLine.
    if (m_backend.state() == QProcess::NotRunning && !m_retryTimer->isActive()) {
        m_retryCount = 0;
        m_retryTimer->start(0);
        appendUiFileLog(QStringLiteral("backend: scheduled start why=%1\n")
                            .arg((QStringLiteral("sendLine:") + word.left(80)).left(120)));
    }
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The toast is limited to one per two seconds. Sends at second 100 and 101 show one toast; a
    // send at 102 shows it again.
    if (now - m_lastStartToastSecs >= 2) {
        m_lastStartToastSecs = now;
        showToast(QStringLiteral("Starting backend\u2026"));
    }
}

SendResult DuVezudOzoda::sendLocal(const QString &line) {
    const bool react = line.startsWith(QLatin1String("react "));
    // The newline ends the command for the backend, which is why sendLine refuses lines that
    // contain one.
    const QByteArray bytes = line.toUtf8() + '\n';
    const qint64 written = m_backend.write(bytes);
    // Only a rejected write counts as a failure. A slow flush below still returns Sent.
    if (written < 0) {
        appendLog(QStringLiteral("backend: write failed: ") + m_backend.errorString() + QLatin1Char('\n'));
        if (react)
            appendUiFileLog(QStringLiteral("react: sendLine write failed err=%1\n").arg(m_backend.errorString()));
        return SendResult::Failed;
    }
    // The failure is logged only when the wait failed and bytes are still waiting in the buffer.
    if (!m_backend.waitForBytesWritten(ui_timing::kWriteWaitMs) && m_backend.bytesToWrite() > 0) {
        // The bytes stay in the process object's buffer and leave later.
        appendLog(QStringLiteral("backend: waitForBytesWritten timeout/error: ") + m_backend.errorString() +
                  QLatin1Char('\n'));
        if (react)
            appendUiFileLog(
                QStringLiteral("react: sendLine waitForBytesWritten timeout/error: %1\n").arg(m_backend.errorString()));
    }
    if (react) appendUiFileLog(QStringLiteral("react: sendLine done written=%1\n").arg(written));
    return SendResult::Sent;
}

SendResult DuVezudOzoda::sendDatagram(const QString &line) {
    // The token is loaded or created on the first datagram and cached afterwards. If it cannot be
    // had, the cache stays empty and the next send tries again.
    if (m_serviceToken.isEmpty()) {
        const corvid::ServiceTokenResult token = corvid::load_or_create_service_token(m_dataDir.toStdString());
        if (token.token.empty()) {
            appendLog(QStringLiteral("ui: service token unavailable: %1\n").arg(QString::fromStdString(token.error)));
            return SendResult::Failed;
        }
        m_serviceToken = QByteArray::fromStdString(token.token);
    }
    const std::optional<QByteArray> datagram = build_service_datagram(m_serviceToken, line);
    // build_service_datagram gives nothing for a line that does not fit. The line is then refused,
    // and only its first 80 characters are logged.
    if (!datagram) {
        appendLog(QStringLiteral("ui: command too long for the service (%1 bytes), not sent: %2\n")
                      .arg(line.toUtf8().size())
                      .arg(loggable_command_line(line, 80)));
        showToast(QStringLiteral("Not sent: too long"));
        return SendResult::Refused;
    }
    // One socket is created and reused for every datagram. If creation fails it stays at -1, so
    // the next send tries to create it again.
    if (m_commandSocket < 0) {
        m_commandSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (m_commandSocket < 0) {
            appendLog(QStringLiteral("ui: service cmd socket() failed errno=%1\n").arg(errno));
            m_commandSocket = -1;
            return SendResult::Failed;
        }
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(m_servicePort));
    // Commands only go to the loopback address, on m_servicePort narrowed to 16 bits.
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const ssize_t sent = ::sendto(m_commandSocket, datagram->constData(), static_cast<size_t>(datagram->size()), 0,
                                  reinterpret_cast<const sockaddr *>(&to), sizeof to);
    // Sent only means the kernel accepted the datagram. No reply is awaited, so it does not
    // confirm that the service received the command.
    if (sent < 0) {
        appendLog(QStringLiteral("ui: service cmd sendto failed errno=%1\n").arg(errno));
        return SendResult::Failed;
    }
    return SendResult::Sent;
}

// The headless service is asked to start. The invocation's answer is handled by the links part,
// and a missing reply is logged here.
void DuVezudOzoda::onInitNotifications() {
    bb::system::InvokeRequest request;
    request.setTarget(QStringLiteral("com.nimbo.corvid.service"));
    request.setAction(QStringLiteral("com.nimbo.corvid.service.START"));
    request.setMimeType(QStringLiteral("text/plain"));
    request.setUri(QStringLiteral("local:///"));
    bb::system::InvokeTargetReply *reply = m_invokeManager ? m_invokeManager->invoke(request) : nullptr;
    if (reply) {
        // The links part logs a failed start as it does every invocation's answer.
        connect(reply, &bb::system::InvokeTargetReply::finished, m_linksPart.get(), &Invocations::onInvokeFinished);
    } else {
        appendLog(QStringLiteral("ui: invoke headless failed (no reply) verb=%1\n").arg(QStringLiteral("START")));
    }
    // In service mode the backend's state is requested 800 ms later, through a "state" command
    // datagram.
    if (m_serviceMode) QTimer::singleShot(800, this, &DuVezudOzoda::onRequestBackendState);
}

void DuVezudOzoda::onRequestBackendState() { sendLine(corvid::commandLine(corvid::Command::State)); }

void DuVezudOzoda::onInvoked(const bb::system::InvokeRequest &request) {
    // The links part sees every invocation first. Only one it routes as a call reaches the call
    // part, and only if that part exists.
    if (m_linksPart->onInvoked(request) != Invocations::Route::Call) return;
    // "corvid://call": the call part answers it.
    if (m_callsPart) m_callsPart->handleCallInvocation(request);
}

// A child card's completion message is accepted and ignored.
void DuVezudOzoda::onChildCardDone(const bb::system::CardDoneMessage &) {}
