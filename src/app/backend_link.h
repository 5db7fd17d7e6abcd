#pragma once
// The interface's link to its backend, in one of two modes fixed for the life of the process:
// - local: a wirehost child started from the program's folder, with its environment (the
//   data folder's paths, and the keys the shared settings files may set), command lines on
//   its standard input and its status lines read from its output; a missing program and a
//   locked database are retried with growing delays (a database another program holds is
//   named to the user: which program, and to close it), and login lines sent while no child
//   runs are held and replayed to the next child before "ping" (again to the next one when
//   that child stopped at the database lock before it read them);
// - service: command datagrams to corvid-service on the loopback, each sealed with the
//   install's token ("service.token", which never travels: common/service_command_seal.h);
//   login lines wait until the service has answered the START invocation, which replaces any
//   backend it ran before. Nothing goes to the port until the program there has proven it is
//   this install's service (event_link/service_proof.h), and each batch of lines (those sent
//   while one proof is asked for) waits for a proof of its own, since the service may have
//   ended and its port changed hands since the last: the lines wait meanwhile (at most
//   kMaxUnprovenLines; a line beyond them is refused aloud, so its sender gives it back) and
//   go out in order on the proof. When no service answers the user is told, and the lines
//   stay until one does (asked again every ui_timing::serviceReaskMs, and by the next line). A
//   new run of the service (it ended and was started again) runs a new backend: while the user
//   is logged in, the lines that need a login wait for its Ready, as after a local restart.
// A local backend never outlives the interface (BackendProcess), and a backend left running by
// an earlier run of this package on the data folder, which would hold the database lock, is
// ended before a start (common/backend_lifetime.h). A local backend that ends unexpectedly
// while the user is logged in is started again at once; until the new one reports "Ready",
// lines that need a login wait for it instead of being lost, by the rule the service's lines
// follow too (common/login_wait_queue.h: at most its bound; a line beyond it is refused aloud,
// never dropped later, and a real logout drops them).
// It also starts the service (the START invocation) and ends the child when the interface
// quits. sendLine is the one road for commands (DuVezudOzoda::sendLine forwards here).
#include "app/auth_command_queue.h"
#include "app/backend_process.h"
#include "common/login_wait_queue.h"
#include "common/service_port.h"
#include "ui_kit/part_context.h"

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

class EventsPump;
class QSocketNotifier;
class QTimer;
class UiLog;

namespace bb::system {
class InvokeManager;
class InvokeTargetReply;
}  // namespace bb::system

class BackendLink : public QObject {
    Q_OBJECT
public:
    // The mode comes from UI_USE_SERVICE_BACKEND ("1": service), else UI_USE_LOCAL_BACKEND
    // ("0": service), else local; the service's port from CORVID_SERVICE_PORT.
    BackendLink(const QString &appDir, const QString &dataDir, UiLog &log, EventsPump &events,
                QObject *parent = nullptr);
    ~BackendLink() override;

    // Refuses lines with control characters. Local mode: a login line while no child runs is
    // held, any other line is not sent; either schedules a start. Service mode: a login line
    // is held until the service has answered START. A line that would be held beyond the
    // bound of its queue is refused (with a toast) instead.
    SendResult sendLine(const QString &line);

    // The login state the backend reported ("auth_state"): Ready, or lost. After a restart,
    // Ready sends the lines held for the new backend; a lost login (`realLogout`: the account
    // ended, not a backend starting) drops them.
    void loginReady();
    // A backend announced itself ("backend_run"): a Ready counts only from the child that runs.
    void backendAnnounced(qint64 pid);
    void loginLost(bool realLogout);
    // A local backend that ended unexpectedly while logged in is being started again, or a new
    // run of the service runs a new one; its states before Ready are not a logout.
    bool restartingAfterEnd() const { return m_loginWait.waiting(); }
    QStringList heldUntilReady() const;

    // One start attempt (service mode: only the facts in the log and the status).
    void startAttempt();
    // The poll's read of the child's output; true when there was any.
    bool drainOutput();
    // The child's signals.
    void readStdout();
    void readStderr();
    void onStateChanged(QProcess::ProcessState state);
    void onError(QProcess::ProcessError error);
    void onFinished(int exitCode, QProcess::ExitStatus exitStatus);

    // Asks the platform to start corvid-service; the reply (null when the invocation could not
    // be made) is the caller's to follow. In service mode "state" is asked for 800 ms later.
    bb::system::InvokeTargetReply *startService(bb::system::InvokeManager *invokeManager);
    // "state": the backend reports its login state again.
    void requestState();
    // The interface quits: "quit" straight to a running child, then terminate, then kill; the
    // command socket is closed.
    void stopForQuit();

    bool serviceMode() const { return m_serviceMode; }
    // Service mode: the START invocation was answered (or could not be made).
    bool serviceStartAnswered() const { return m_serviceStartAnswered; }
    QProcess::ProcessState state() const { return m_backend.state(); }
    int retryCount() const { return m_retryCount; }
    QStringList heldLoginLines() const { return m_authQueue.lines(); }
    // Service mode: the lines waiting for the program on the port to prove itself.
    QStringList linesWaitingForProof() const { return m_unprovenLines; }
    // The backend's files folder (empty until the first start attempt).
    QString filesDir() const { return m_filesDir; }

signals:
    void toastRequested(const QString &text);
    // The local backend process ended (crashed, killed or quit): lines it had not read are gone.
    void childFinished();
    // The lines held for a backend (SendResult::Held) went to it: from now on they are lost
    // with it, like any line sent.
    void heldLinesHandedOver();
    // The shared settings name a phone number (TG_PHONE_NUMBER) for the login form.
    void phoneNumberFromSettings(const QString &phone);

private:
    QStringList buildEnvironment();
    void endLeftoverBackend(const QString &program);
    // Plans the start of a new backend after the child ended unexpectedly (`how`: what ended it).
    void restartAfterUnexpectedEnd(const QString &how);
    // Holds a line that needs a login while a new backend logs in (or refuses it aloud when too
    // many wait); none when the line may go now.
    std::optional<SendResult> holdUntilReady(const QString &line, const QString &word);
    void startChild(const QString &program, bool programExists);
    void flushHeldLoginLines();
    // The program that holds the database lock, for the user ("corvid (pid 4242)"); empty when
    // the lock is free, or held by this interface's own backend.
    QString lockHolderText() const;
    void onServiceStartAnswered();
    void scheduleStartFromSendLine(const QString &word);
    SendResult sendLocal(const QString &line);
    SendResult sendDatagram(const QString &line);
    bool openCommandSocket();
    // Sends one datagram on the connected socket; the error number, 0 when sent.
    int transmit(const QByteArray &datagram, bool retryRefused);
    SendResult holdUntilProven(const QString &line);
    // A line that finds the held lines at their bound is refused aloud, never held.
    void refuseForNoRoom(const QString &word, int waiting, const QString &toast);
    void askServiceProof();
    void sendChallenge();
    void onChallengeUnanswered();
    void onReask();
    void readServiceAnswers();
    void holdForNewServiceRun();
    void sendProvenLines();
    void closeCommandSocket();

    // None: no proof asked for (each proof is used up by the batch it was asked for).
    enum class ServiceProof { None, Asking, NoAnswer };
    static constexpr int kMaxUnprovenLines = 200;

    QString m_appDir;
    QString m_dataDir;
    UiLog &m_log;
    EventsPump &m_events;
    QString m_filesDir;

    BackendProcess m_backend;
    bool m_serviceMode = true;
    bool m_serviceStartAnswered = false;
    bool m_processSignalsConnected = false;
    AuthCommandQueue m_authQueue;
    QStringList m_loginLinesToChild;  // the held login lines written to the child at its start
    qint64 m_lastStartToastSecs = 0;
    QTimer *m_retryTimer = nullptr;
    int m_retryCount = 0;

    bool m_loggedIn = false;
    bool m_quitting = false;
    // Unexpected ends in a row (a backend that ran kRanLongEnoughMs starts the count anew).
    int m_unexpectedEnds = 0;
    QString m_lastEnd;  // what ended the last backend that ended unexpectedly
    qint64 m_startedAtMs = 0;
    // The lines that need a login, held while a backend started again (or a new run of the
    // service) logs in; waiting() is "restarting after an end".
    corvid::LoginWaitQueue m_loginWait;
    qint64 m_announcedPid = 0;  // the backend whose "backend_run" was read last

    int m_commandSocket = -1;
    QSocketNotifier *m_commandNotifier = nullptr;
    ServiceProof m_proof = ServiceProof::None;
    QByteArray m_nonce;
    int m_challengesSent = 0;
    bool m_wrongProofLogged = false;
    bool m_toldNotAnswering = false;  // since the last proof
    QTimer *m_challengeTimer = nullptr;
    QTimer *m_reaskTimer = nullptr;
    QStringList m_unprovenLines;
    int m_servicePort = corvid::kDefaultServicePort;
    QByteArray m_serviceToken;
    QByteArray m_serviceRun;  // the run id of the service that proved itself last
    // The seal's session of this interface and the counter of its last datagram.
    QByteArray m_session;
    quint64 m_commandCounter = 0;
};
