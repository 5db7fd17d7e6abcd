#pragma once
// The service's one backend child: started for the first command line, fed the lines in the
// order they arrived (queued while it starts, after it ended, and while its pipe is full, and
// written as the pipe takes them, so a backend that stops reading never stalls the service),
// reaped on the tick, restarted after the waits of restart_backoff.h, and stopped when the
// service is stopped or no longer wants it. A backend that ended while the user was logged in
// is replaced by one that must log in again first: the lines that need a login wait for its
// Ready (common/login_wait_queue.h: dropping the oldest beyond its bound, since a datagram's
// sender cannot be told), or go out as they are when it is not Ready in time.
#include <QObject>
#include <deque>
#include <string>
#include <vector>

#include "common/login_wait_queue.h"
#include "service_main/backend_child.h"
#include "service_main/service_config.h"

class QSocketNotifier;

namespace corvid::service {

constexpr int kMaxPendingCommandLines = 200;
// How long (design ms, from its start) the lines that need a login wait for a backend started
// again while logged in to report Ready.
constexpr int kLoginWaitMs = 60000;

class BackendSupervisor : public QObject {
    Q_OBJECT
public:
    // `eventsPath` is the events file the backend writes; in push relay mode (`relayMode`) no
    // backend is ever started.
    BackendSupervisor(const ServiceConfig &config, std::string eventsPath, bool relayMode, QObject *parent = nullptr);

    // The service was started (commands, START, the system start) or stopped (STOP): a stopped
    // service starts no backend and does not restart one that ended.
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool running() const { return backend_.running(); }

    // A command line from the socket: the backend is wanted from now on.
    void handleCommandLine(const std::string &line);
    // The tick's first step: notices a backend that ended and plans its restart.
    void reap();
    // The tick's second step: stops an unwanted backend or starts a wanted one that is due,
    // then feeds the queued lines.
    void supervise();
    // START and STOP: the backend is no longer wanted and stops now.
    void release();
    // The running backend's login state ("auth_state"): Ready sends the lines that waited for it.
    void onAuthState(const std::string &state);

signals:
    // The backend about to start appends to the events file: read on from its end.
    void eventsFileKept();
    // The backend about to start writes the events file anew (it was just emptied): read it
    // from the top.
    void eventsFileEmptied();

private:
    void start();
    void endLeftoverBackend();
    void stop();
    // Writes the queued lines while the backend's pipe takes them; never waits for it.
    void flushPendingLines();
    void applyRestartRule(int exitCode);
    // The backend ended while logged in: the lines that need a login wait for its successor's
    // Ready, those queued for it already among them.
    void waitForLogin();
    // Ends the wait for a login: the held lines join the queue (in order) and go out.
    void sendLinesHeldForLogin(const char *why);
    std::vector<std::string> buildBackendEnvironment();
    void queueLine(const std::string &line);
    void keepUnfinishedLine();
    // Wakes flushPendingLines when the backend's pipe has room again.
    void watchInput(bool on);

    const ServiceConfig config_;
    const std::string eventsPath_;
    const bool relayMode_;
    bool enabled_ = true;
    bool wanted_ = false;
    BackendChild backend_;
    qint64 restartAttempts_ = 0;
    qint64 nextStartAt_ = 0;
    qint64 startedAt_ = 0;
    // Lines the backend has not taken yet: queued while none runs, while it starts, and while
    // it does not read (its pipe is full); at most kMaxPendingCommandLines, the oldest dropped.
    std::deque<std::string> pendingCommandLines_;
    qint64 droppedLines_ = 0;  // dropped since the queue last emptied
    QSocketNotifier *inputNotifier_ = nullptr;
    bool inputBroken_ = false;  // the running backend's input is closed; told once
    bool loggedIn_ = false;     // the running backend reported Ready last
    LoginWaitQueue loginWait_;
};

}  // namespace corvid::service
