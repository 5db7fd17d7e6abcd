/*
 * Runs the service's one backend child and feeds it command lines. handleCommandLine queues each
 * line, or holds it in loginWait_ after a backend ended while logged in, and starts the backend
 * when none runs. flushPendingLines writes the queue through BackendChild without blocking and
 * arms a write notifier when the pipe fills. The owner's tick calls reap, which notices an ended
 * child, puts any half-written line back at the queue front and plans the restart delay. It then
 * calls supervise, which stops or starts the backend and flushes again, while onAuthState and the
 * login deadline release or drop the held lines.
 */
#include "service_main/backend_supervisor.h"

#include "common/data_folder.h"

#include <QDir>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "common/backend_lifetime.h"
#include "common/backend_settings_keys.h"
#include "common/env_list.h"
#include "common/marker_file.h"
#include "common/shared_settings.h"
#include "service_main/backend_stack_limit.h"
#include "service_main/restart_backoff.h"
#include "service_main/service_log.h"

namespace corvid::service {

// relayMode_ is checked only in start(), which then returns before any spawn, so in relay mode
// lines only queue.
BackendSupervisor::BackendSupervisor(const ServiceConfig &config, std::string eventsPath, bool relayMode,
                                     QObject *parent)
    : QObject(parent), config_(config), eventsPath_(std::move(eventsPath)), relayMode_(relayMode) {}

void BackendSupervisor::handleCommandLine(const std::string &line) {
    // Set first so that the start() calls below do not return early on an unwanted backend.
    wanted_ = true;
    // A held line goes to loginWait_ and not to the queue; the log fires on the first held line
    // and then on every 50th (50, 100, ...) to stay short.
    if (loginWait_.hold(line, LoginWaitQueue::WhenFull::DropTheOldest) == LoginWaitQueue::Hold::Held) {
        const size_t held = loginWait_.size();
        if (held == 1 || held % 50 == 0) service_log("backend not logged in yet; %zu line(s) wait for Ready", held);
        if (!backend_.running()) start();
        return;
    }
    // Queued even while a backend runs, so it goes behind lines still waiting for room in the pipe
    // and the order holds.
    queueLine(line);
    if (!backend_.running()) {
        start();
        return;
    }
    flushPendingLines();
}

void BackendSupervisor::release() {
    // Cleared first so that supervise() does not start the backend again on the next tick.
    wanted_ = false;
    if (backend_.running()) stop();
}

void BackendSupervisor::onAuthState(const std::string &state) {
    // Events the ended backend wrote and that are read only now do not speak for the next one.
    if (!backend_.running()) return;
    // Only a change of login state is logged; repeated reports of the same state stay quiet.
    const bool loggedIn = state == "Ready";
    if (loggedIn != loggedIn_) service_log("backend %s (%s)", loggedIn ? "logged in" : "not logged in", state.c_str());
    loggedIn_ = loggedIn;
    // Lines are held only after waitForLogin(); without them a login state changes nothing else.
    if (!loginWait_.waiting()) return;
    if (loggedIn_) {
        sendLinesHeldForLogin("the backend started again is Ready");
    } else if (state != "Unknown" && state != "WaitZuvovParameters") {
        // The new backend asks for a login: the account's session ended, and what waited for
        // it is not run for whoever logs in next.
        const size_t dropped = loginWait_.drop();
        service_log("backend started again is not logged in (%s); %zu held line(s) dropped", state.c_str(), dropped);
    }
}

void BackendSupervisor::sendLinesHeldForLogin(const char *why) {
    const size_t dropped = loginWait_.dropped();
    const std::vector<std::string> lines = loginWait_.release();
    service_log("%s; sending %zu held line(s)", why, lines.size());
    if (dropped > 0) service_log("%zu oldest held line(s) were dropped while the backend logged in", dropped);
    // Held lines go through queueLine, so the 200-line bound still applies and the oldest can be
    // dropped there.
    for (const std::string &line : lines) queueLine(line);
    flushPendingLines();
}

void BackendSupervisor::queueLine(const std::string &line) {
    // Example: with 200 lines queued, a 201st drops the front line; only the first drop since the
    // counter was last reset is logged, and flushPendingLines reports the total once the queue
    // drains.
    pendingCommandLines_.push_back(line);
    while (pendingCommandLines_.size() > size_t(kMaxPendingCommandLines)) {
        pendingCommandLines_.pop_front();
        if (droppedLines_++ == 0)
            service_log("command queue full (%d lines); dropping the oldest until the backend reads again",
                        kMaxPendingCommandLines);
    }
}

void BackendSupervisor::keepUnfinishedLine() {
    // An empty result means there is no partial line; otherwise it goes to the front, since the
    // child never ran it.
    std::string line = backend_.takeUnfinishedLine();
    if (!line.empty()) pendingCommandLines_.push_front(std::move(line));
}

void BackendSupervisor::watchInput(bool on) {
    // Turning off deletes the notifier instead of disabling it, so the next child, whose pipe has
    // another descriptor, gets a notifier on its own inputFd.
    if (!on || !backend_.running()) {
        delete inputNotifier_;
        inputNotifier_ = nullptr;
        return;
    }
    if (!inputNotifier_) {
        inputNotifier_ = new QSocketNotifier(backend_.inputFd(), QSocketNotifier::Write, this);
        connect(inputNotifier_, &QSocketNotifier::activated, this, &BackendSupervisor::flushPendingLines);
    }
    inputNotifier_->setEnabled(true);
}

void BackendSupervisor::flushPendingLines() {
    if (!backend_.running()) return;
    // finishLine goes first, so the rest of a line the pipe took in part is written before any new
    // line; if it is not Written, the loop does not run.
    BackendChild::WriteResult r = backend_.finishLine();
    while (r == BackendChild::WriteResult::Written && !pendingCommandLines_.empty()) {
        // Started also pops the line: BackendChild now holds its rest, and keepUnfinishedLine
        // returns it whole if the child ends. Full leaves it at the front for the next try.
        r = backend_.writeLine(pendingCommandLines_.front());
        if (r == BackendChild::WriteResult::Written || r == BackendChild::WriteResult::Started)
            pendingCommandLines_.pop_front();
    }
    switch (r) {
        case BackendChild::WriteResult::Written:
            // Everything went out, so the notifier stops waking this method.
            watchInput(false);
            if (droppedLines_ > 0) {
                service_log("command queue: %lld oldest lines were dropped while the backend did not read",
                            static_cast<long long>(droppedLines_));
                droppedLines_ = 0;
            }
            return;
        case BackendChild::WriteResult::Started:
        case BackendChild::WriteResult::Full:
            // The backend reads slower than lines come, or not at all: the rest waits here
            // until its pipe has room, and the event loop goes on.
            watchInput(true);
            return;
        case BackendChild::WriteResult::NotRunning:
            return;
        case BackendChild::WriteResult::Failed:
            // The backend has ended since the last tick: its lines are kept for the next one.
            if (!inputBroken_) service_log("backend write failed errno=%d; lines kept for the next backend", errno);
            // inputBroken_ is cleared only by a successful start, so repeated failures against the
            // same ended child are logged once.
            inputBroken_ = true;
            watchInput(false);
            keepUnfinishedLine();
            // Tries to collect the ended child now rather than on the next tick.
            reap();
            return;
    }
}

std::vector<std::string> BackendSupervisor::buildBackendEnvironment() {
    // Fixed values are set before the shared settings files are read, and TD_RAISE_RLIMIT and
    // LOG_TO_SHARED are checked after them, so those checks see the environment after the files
    // were loaded.
    EnvList env = current_process_env();
    const std::string data = config_.dataDir.toStdString();
    upsert_env(env, "OPENSSL_armcap", "0");
    upsert_env(env, "ZUVOV_LOG_VERBOSITY", "2");
    upsert_env(env, "TG_AUTO_SEND_PHONE", "0");
    upsert_env(env, "TD_USE_FILE_DATABASE", "0");
    upsert_env(env, "TD_USE_CHAT_INFO_DATABASE", "0");
    upsert_env(env, "TD_USE_MESSAGE_DATABASE", "0");
    upsert_env(env, "TD_USE_SECRET_CHATS", "0");
    upsert_env(env, "ZUVOV_DB_DIR", data + "/" + data_folder::kDatabaseDir);
    upsert_env(env, "ZUVOV_FILES_DIR", data + "/" + data_folder::kFilesDir);
    upsert_env(env, "ZUVOV_LOG_FILE", data + "/" + data_folder::kBackendLog);
    upsert_env(env, "BACKEND_EVENTS_FILE", eventsPath_);
    upsert_env(env, "ZUVOV_LOG_MAX_FILE_SIZE", "5242880");
    upsert_env(env, "LD_LIBRARY_PATH", config_.appDir.toStdString());
    const std::string shared = config_.sharedSettingsDir.toStdString();
    for (const char *name : kBackendSettingsFiles) {
        std::vector<std::string> refused;
        load_env_file(env, shared + "/" + name, is_backend_settings_key, &refused);
        // Each key a file holds that the filter refuses is logged by name and left out.
        for (const auto &key : refused) service_log("settings %s: key %s not allowed, ignored", name, key.c_str());
    }
    // Set to 0 only when absent or empty, so a value from a settings file stays.
    if (get_env_value(env, "TD_RAISE_RLIMIT").empty()) upsert_env(env, "TD_RAISE_RLIMIT", "0");
    // With LOG_TO_SHARED=1 the logs folder under the shared settings directory is created before
    // the backend is told to mirror its log there.
    if (get_env_value(env, "LOG_TO_SHARED") == "1") {
        QDir().mkpath(config_.sharedSettingsDir + QStringLiteral("/logs"));
        upsert_env(env, "ZUVOV_LOG_MIRROR_FILE", shared + "/logs/" + data_folder::kBackendLog);
    }
    return env;
}

void BackendSupervisor::start() {
    const qint64 now = corvid::wall_clock_ms();
    // The time is read once, so the backoff check and the later nextStartAt_ and startedAt_ use
    // one value; in relay mode, or while disabled, unwanted or running, nothing starts.
    if (!enabled_ || !wanted_ || backend_.running() || relayMode_) return;
    // A nextStartAt_ of 0 means no wait is pending; otherwise a start before that time is refused,
    // including the one handleCommandLine asks for.
    if (nextStartAt_ > 0 && now < nextStartAt_) return;
    QDir().mkpath(config_.dataDir + QLatin1Char('/') + QLatin1String(data_folder::kFilesDir));
    std::vector<std::string> env = buildBackendEnvironment();
    endLeftoverBackend();

    // A backend started here empties the events file when it opens it. Emptying it (and
    // creating it private) before the spawn and reading from the top means every event of
    // the new backend is seen, however quickly it writes.
    if (get_env_value(env, "BACKEND_EVENTS_APPEND") == "1") {
        emit eventsFileKept();
    } else {
        // O_NOFOLLOW makes the open fail on a symlink at that path, and fchmod sets 0600 on a file
        // that already existed, since the open's mode applies only when it creates the file. A
        // failed open is not logged, and the signal is still emitted.
        int fd = ::open(eventsPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            ::fchmod(fd, 0600);
            ::close(fd);
        }
        emit eventsFileEmptied();
    }

    // Example: an empty value or "abc" gives 192 KB, "64" gives 128 KB.
    const size_t stackKb = backend_stack_limit_kb(get_env_value(env, "WIREHOST_STACK_KB"));
    const std::string program = config_.appDir.toStdString() + "/wirehost";
    service_log("backend starting %s stackmax=%zuKB", program.c_str(), stackKb);
    const std::string data = config_.dataDir.toStdString();
    SpawnResult r = backend_.spawn(program, env, data + "/" + data_folder::kServiceBackendOut,
                                   data + "/" + data_folder::kServiceBackendErr, stackKb);
    if (r.stackLimitError != 0)
        service_log("backend stack limit not applied: setrlimit(RLIMIT_STACK, %zuKB) failed errno=%d (%s)", stackKb,
                    r.stackLimitError, std::strerror(r.stackLimitError));
    // A failed spawn counts as an attempt and is retried no sooner than the scaled 2000 ms; the
    // queued lines stay.
    if (r.pid <= 0) {
        service_log("%s failed rc=%d (%s)", r.step, r.error, std::strerror(r.error));
        nextStartAt_ = now + config_.scaled(2000);
        ++restartAttempts_;
        return;
    }
    service_log("backend started pid=%d", int(r.pid));
    // Resets the per-child state: the next write failure is logged again and no start wait is
    // pending.
    inputBroken_ = false;
    nextStartAt_ = 0;
    startedAt_ = now;
    // "ping" first, then the lines queued before the start in the order they arrived.
    pendingCommandLines_.push_front("ping");
    flushPendingLines();
}

// A backend an earlier run left on this data folder holds its lock, and every backend started
// here would end at it; one that a running corvid or service looks after is left alone.
void BackendSupervisor::endLeftoverBackend() {
    const std::string dbDir = config_.dataDir.toStdString() + "/" + data_folder::kDatabaseDir;
    const std::string program = config_.appDir.toStdString() + "/wirehost";
    const LeftoverBackend leftover = find_leftover_backend(dbDir, program);
    // With no leftover to end, the lock is still checked, so a holder this code leaves alone is at
    // least logged.
    if (leftover.pid <= 0) {
        if (backend_lock_holder(backend_lock_path(dbDir)) > 0)
            service_log("database lock held: %s", leftover.reason.c_str());
        return;
    }
    service_log("ending the backend that holds the database lock: %s", leftover.reason.c_str());
    // A false result is only logged; start() spawns the new backend all the same.
    if (!end_leftover_backend(leftover.pid, backend_lock_path(dbDir)))
        service_log("the database lock is still held after ending pid %d", int(leftover.pid));
}

void BackendSupervisor::stop() {
    service_log("backend stopping");
    // Cleared here because backend_.stop forgets the child, so reap() never sees it end and cannot
    // clear it.
    loggedIn_ = false;
    // Stopped on purpose (START, STOP): nothing waits for a login here any more; the lines
    // keep their place for the next backend as every queued line does.
    if (loginWait_.waiting()) {
        for (const std::string &line : loginWait_.release()) queueLine(line);
    }
    // The notifier goes before the child stops, because it watches the pipe that stop closes.
    watchInput(false);
    // Blocks the event loop for up to 1200 ms of polling, plus the blocking wait after SIGKILL.
    const bool graceful = backend_.stop(1200);
    // A line it had only in part never ran: the next backend gets it whole.
    keepUnfinishedLine();
    if (!graceful) service_log("backend killed after 1200 ms");
}

void BackendSupervisor::reap() {
    if (!backend_.running()) return;
    // The pid is read first because backend_.reap() forgets it when the child ended or waitpid
    // failed.
    const pid_t pid = backend_.pid();
    BackendChild::Reaped r = backend_.reap();
    // Both an ended child and a failed poll leave no child, so either way the unfinished line
    // returns to the queue.
    if (!backend_.running()) {
        watchInput(false);
        keepUnfinishedLine();
    }
    if (r.pollFailed) {
        service_log("waitpid(%d) failed errno=%d (%s)", int(pid), r.pollErrno, std::strerror(r.pollErrno));
        return;
    }
    if (!r.ended) return;
    service_log("backend waitpid pid=%d exitCode=%d status=%d", int(pid), r.exitCode, r.statusFlag);
    service_log("backend finished exitCode=%d status=%d", r.exitCode, r.statusFlag);
    // Only a backend that ended while logged in, with the service enabled and the backend still
    // wanted, makes the queued lines wait for the next one's Ready.
    if (loggedIn_ && enabled_ && wanted_) {
        waitForLogin();
        service_log("backend ended while logged in; %zu line(s) that need a login wait for the next one's Ready",
                    loginWait_.size());
    }
    loggedIn_ = false;
    // Called for every ended child: it resets the attempt count after a long run even when the
    // service is disabled, and plans a restart only when it is enabled.
    applyRestartRule(r.exitCode);
}

void BackendSupervisor::waitForLogin() {
    // Its successor logs in first and refuses these until then. The others keep their place.
    loginWait_.begin();
    std::deque<std::string> rest;
    for (std::string &line : pendingCommandLines_) {
        if (loginWait_.hold(line, LoginWaitQueue::WhenFull::DropTheOldest) == LoginWaitQueue::Hold::GoesNow)
            rest.push_back(std::move(line));
    }
    pendingCommandLines_ = std::move(rest);
}

void BackendSupervisor::applyRestartRule(int exitCode) {
    const qint64 now = corvid::wall_clock_ms();
    // An unset startedAt_, or one in the future, gives an uptime of 0, which never resets the
    // attempt count.
    const qint64 uptime = (startedAt_ > 0 && startedAt_ <= now) ? now - startedAt_ : 0;
    startedAt_ = 0;
    // A run longer than the scaled kRestartResetUptimeMs starts the backoff over from attempt 0.
    if (uptime > config_.scaled(kRestartResetUptimeMs)) restartAttempts_ = 0;
    if (!enabled_) return;
    // The attempt count is capped at 1000 before it is narrowed to int. Example: the third restart
    // in a row of short runs passes 2, and restartAttempts_ then becomes 3.
    const int delay = restart_delay_ms(exitCode, int(std::min<qint64>(restartAttempts_, 1000)));
    const int wait = config_.scaled(delay);
    nextStartAt_ = now + wait;
    ++restartAttempts_;
    // The scaled wait is logged only when scaling changed it.
    if (wait != delay)
        service_log("backend restart in %d ms (attempt=%lld uptime_ms=%lld) scaled_wait_ms=%d", delay,
                    static_cast<long long>(restartAttempts_), static_cast<long long>(uptime), wait);
    else
        service_log("backend restart in %d ms (attempt=%lld uptime_ms=%lld)", delay,
                    static_cast<long long>(restartAttempts_), static_cast<long long>(uptime));
}

void BackendSupervisor::supervise() {
    // Stopping is checked first, so a disabled service or an unwanted backend wins over a due
    // start.
    if (!enabled_ || !wanted_) {
        if (backend_.running()) stop();
    } else if (!backend_.running() && (nextStartAt_ <= 0 || corvid::wall_clock_ms() >= nextStartAt_)) {
        start();
    }
    // Held lines go out without the login once the scaled kLoginWaitMs has passed since this
    // backend's start, as loginWait_.overdue decides.
    if (backend_.running() && loginWait_.overdue(startedAt_, corvid::wall_clock_ms(), config_.scaled(kLoginWaitMs)))
        sendLinesHeldForLogin("the backend started again is not Ready in time");
    // Runs on every tick as well, so leftover lines are retried even without the write notifier.
    flushPendingLines();
}

}  // namespace corvid::service
