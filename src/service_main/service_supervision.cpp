// Command socket, the backend child's start, feeding, reaping, restart waits and stop.
#include "service_main/corvid_headless_service.h"

#include <QDir>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/backend_settings_keys.h"
#include "common/env_list.h"
#include "common/marker_file.h"
#include "common/shared_settings.h"
#include "service_main/command_datagram.h"
#include "service_main/push_relay_client.h"
#include "service_main/backend_stack_limit.h"
#include "service_main/restart_backoff.h"
#include "service_main/service_log.h"

namespace corvid::service {

// Does nothing once a socket is open. On any failure cmdSocketFd stays -1, so a later call tries
// again. Once bound, the notifier drains the socket whenever datagrams arrive.
void CorvidHeadlessService::openCommandSocket() {
    if (cmdSocketFd != -1) return;
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        service_log("cmd socket() failed: errno=%d", errno);
        return;
    }
    // No SO_REUSEADDR: on a UDP socket it would let another process bind the same port
    // beside this one and receive datagrams, token included.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(config.port);
    // Bound to loopback only, so only local processes can send commands.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        service_log("cmd bind() failed: errno=%d", errno);
        ::close(fd);
        return;
    }
    cmdSocketFd = fd;
    cmdSocketNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(cmdSocketNotifier, &QSocketNotifier::activated, this, &CorvidHeadlessService::onCmdSocketActivated);
    service_log("cmd socket listening on 127.0.0.1:%u", unsigned(config.port));
}

void CorvidHeadlessService::onCmdSocketActivated(int) { drainCmdSocket(); }

// MSG_TRUNC makes recv return the datagram's full length even when it exceeds the buffer. The
// parser gets both lengths, so an oversized datagram can be told apart from one that fits. EINTR
// retries, and also uses up one of the 512 turns. Any other error, including an empty socket, ends
// the batch.
void CorvidHeadlessService::drainCmdSocket() {
    if (cmdSocketFd == -1) return;
    static char buffer[kMaxCommandDatagram];
    // A bounded batch per wake-up keeps the tick and the events tail running under a flood.
    for (int i = 0; i < 512; ++i) {
        ssize_t n = ::recv(cmdSocketFd, buffer, sizeof buffer, MSG_DONTWAIT | MSG_TRUNC);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        const size_t full = size_t(n);
        const size_t got = std::min(full, sizeof buffer);
        ParsedDatagram parsed = parse_command_datagram(std::string_view(buffer, got), full, token);
        if (parsed.verdict != DatagramVerdict::Accepted) {
            service_log("cmd datagram dropped: %s (%zu bytes)", datagram_verdict_text(parsed.verdict), full);
            continue;
        }
        for (const std::string &line : parsed.lines) handleCommandLine(line);
    }
}

void CorvidHeadlessService::handleCommandLine(const std::string &line) {
    // Every accepted line turns the service on and asks for the backend.
    enabled = true;
    backendWanted = true;
    // A line after STOP re-enables the service; the tick has to run again too, or the
    // backend it starts would be neither fed nor reaped.
    if (!tickTimer.isActive()) tickTimer.start();
    // startBackend may still refuse, for example during a restart wait or in herald mode. The line
    // then waits in the queue for a later tick.
    if (!backend.running()) {
        queueLine(line);
        startBackend();
        return;
    }
    // Older queued lines go out first, so a new line never overtakes them.
    if (!pendingCommandLines.empty()) {
        queueLine(line);
        flushPendingLines();
        return;
    }
    forwardLine(line);
}

// The queue is bounded by kMaxPendingCommandLines. While it is over the bound, lines are removed
// from its front.
void CorvidHeadlessService::queueLine(const std::string &line, bool atFront) {
    if (atFront)
        pendingCommandLines.push_front(line);
    else
        pendingCommandLines.push_back(line);
    while (pendingCommandLines.size() > size_t(kMaxPendingCommandLines)) {
        pendingCommandLines.pop_front();
        service_log("command queue full; oldest line dropped");
    }
}

// Returns true only when the line was written. NotRunning keeps the line at the back of the queue.
// A timeout drops it. A failed write puts it back at the front and reaps the backend.
bool CorvidHeadlessService::forwardLine(const std::string &line) {
    switch (backend.writeLine(line)) {
        case BackendChild::WriteResult::Written:
            return true;
        case BackendChild::WriteResult::NotRunning:
            queueLine(line);
            return false;
        case BackendChild::WriteResult::TimedOut:
            service_log("backend not reading its input; a command line was lost");
            return false;
        case BackendChild::WriteResult::Failed:
            // The backend has ended since the last tick: keep the line for the next one.
            service_log("backend write failed errno=%d; line kept for the next backend", errno);
            queueLine(line, true);
            reapBackend();
            return false;
    }
    return false;
}

// Stops at the first line that is not written. After a failed write that line is back at the
// front, so order is kept.
void CorvidHeadlessService::flushPendingLines() {
    while (!pendingCommandLines.empty() && backend.running()) {
        std::string line = std::move(pendingCommandLines.front());
        pendingCommandLines.pop_front();
        if (!forwardLine(line)) break;
    }
}

// Starts from the service's own environment and applies fixed overrides. The shared settings files
// may then add only keys that is_backend_settings_key allows; refused keys are logged and skipped.
std::vector<std::string> CorvidHeadlessService::buildBackendEnvironment() {
    EnvList env = current_process_env();
    const std::string data = config.dataDir.toStdString();
    upsert_env(env, "OPENSSL_armcap", "0");
    upsert_env(env, "ZUVOV_LOG_VERBOSITY", "2");
    upsert_env(env, "TG_AUTO_SEND_PHONE", "0");
    upsert_env(env, "TD_USE_FILE_DATABASE", "0");
    upsert_env(env, "TD_USE_CHAT_INFO_DATABASE", "0");
    upsert_env(env, "TD_USE_MESSAGE_DATABASE", "0");
    upsert_env(env, "TD_USE_SECRET_CHATS", "0");
    upsert_env(env, "ZUVOV_DB_DIR", data + "/zuvov-db");
    upsert_env(env, "ZUVOV_FILES_DIR", data + "/cache/zuvov-files");
    upsert_env(env, "ZUVOV_LOG_FILE", data + "/zuvov.log");
    // The backend writes its events to the same path the events tail reads.
    upsert_env(env, "BACKEND_EVENTS_FILE", eventsTail.path());
    upsert_env(env, "ZUVOV_LOG_MAX_FILE_SIZE", "5242880");
    upsert_env(env, "LD_LIBRARY_PATH", config.appDir.toStdString());
    const std::string shared = config.sharedSettingsDir.toStdString();
    for (const char *name : kBackendSettingsFiles) {
        std::vector<std::string> refused;
        load_env_file(env, shared + "/" + name, is_backend_settings_key, &refused);
        for (const auto &key : refused) service_log("settings %s: key %s not allowed, ignored", name, key.c_str());
    }
    // Defaults to "0" only when the settings left the value empty.
    if (get_env_value(env, "TD_RAISE_RLIMIT").empty()) upsert_env(env, "TD_RAISE_RLIMIT", "0");
    if (get_env_value(env, "LOG_TO_SHARED") == "1") {
        QDir().mkpath(config.sharedSettingsDir + QStringLiteral("/logs"));
        upsert_env(env, "ZUVOV_LOG_MIRROR_FILE", shared + "/logs/zuvov.log");
    }
    return env;
}

void CorvidHeadlessService::startBackend() {
    const qint64 now = corvid::wall_clock_ms();
    // No backend runs in herald mode, and none starts before nextStartAt.
    if (!enabled || !backendWanted || backend.running() || heraldMode()) return;
    if (nextStartAt > 0 && now < nextStartAt) return;
    QDir().mkpath(dataPath("cache/zuvov-files"));
    std::vector<std::string> env = buildBackendEnvironment();

    // A backend started here empties the events file when it opens it. Emptying it (and
    // creating it private) before the spawn and reading from the top means every event of
    // the new backend is seen, however quickly it writes.
    const std::string events = eventsTail.path();
    if (get_env_value(env, "BACKEND_EVENTS_APPEND") == "1") {
        // In append mode only what is written after this point is read.
        eventsTail.skipToEnd();
    } else {
        // O_NOFOLLOW refuses a symlink at the path. The fchmod tightens a file that already
        // existed, because the mode argument only applies on creation. An open failure is ignored,
        // and reading still restarts from the top.
        int fd = ::open(events.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            ::fchmod(fd, 0600);
            ::close(fd);
        }
        eventsTail.restartFromTop();
    }

    const size_t stackKb = backend_stack_limit_kb(get_env_value(env, "WIREHOST_STACK_KB"));
    const std::string program = config.appDir.toStdString() + "/wirehost";
    service_log("backend starting %s stackmax=%zuKB", program.c_str(), stackKb);
    SpawnResult r = backend.spawn(program, env, dataPath("wirehost_service.out").toStdString(),
                                  dataPath("wirehost_service.err").toStdString());
    // A failed spawn retries after a scaled 2 s and counts as a restart attempt.
    if (r.pid <= 0) {
        service_log("%s failed rc=%d (%s)", r.step, r.error, std::strerror(r.error));
        nextStartAt = now + config.scaled(2000);
        ++restartAttempts;
        return;
    }
    service_log("backend started pid=%d", int(r.pid));
    nextStartAt = 0;
    backendStartedAt = now;
    // "ping" is the first line written, ahead of any queued command lines.
    if (backend.writeLine("ping") != BackendChild::WriteResult::Written) service_log("backend ping not written");
    // Lines queued before the start go first, in the order they arrived.
    flushPendingLines();
}

void CorvidHeadlessService::stopBackend() {
    service_log("backend stopping");
    // The backend gets 1200 ms to end before it is killed.
    const bool graceful = backend.stop(1200);
    if (!graceful) service_log("backend killed after 1200 ms");
}

void CorvidHeadlessService::reapBackend() {
    if (!backend.running()) return;
    const pid_t pid = backend.pid();
    BackendChild::Reaped r = backend.reap();
    // When the status check itself fails, the backend is still treated as running and nothing is
    // restarted.
    if (r.pollFailed) {
        service_log("waitpid(%d) failed errno=%d (%s)", int(pid), r.pollErrno, std::strerror(r.pollErrno));
        return;
    }
    if (!r.ended) return;
    service_log("backend waitpid pid=%d exitCode=%d status=%d", int(pid), r.exitCode, r.statusFlag);
    service_log("backend finished exitCode=%d status=%d", r.exitCode, r.statusFlag);
    applyRestartRule(r.exitCode);
}

void CorvidHeadlessService::applyRestartRule(int exitCode) {
    const qint64 now = corvid::wall_clock_ms();
    // Uptime is counted only for a plausible start time. For example, a start at 1000 and now at
    // 61000 gives an uptime of 60000. A run longer than the scaled reset uptime clears the attempt
    // count.
    const qint64 uptime = (backendStartedAt > 0 && backendStartedAt <= now) ? now - backendStartedAt : 0;
    backendStartedAt = 0;
    if (uptime > config.scaled(kRestartResetUptimeMs)) restartAttempts = 0;
    // A disabled service sets no restart time.
    if (!enabled) return;
    // The attempt count passed in is capped at 1000. The wait is logged separately when scaling
    // changed it.
    const int delay = restart_delay_ms(exitCode, int(std::min<qint64>(restartAttempts, 1000)));
    const int wait = config.scaled(delay);
    nextStartAt = now + wait;
    ++restartAttempts;
    if (wait != delay)
        service_log("backend restart in %d ms (attempt=%lld uptime_ms=%lld) scaled_wait_ms=%d", delay,
                    static_cast<long long>(restartAttempts), static_cast<long long>(uptime), wait);
    else
        service_log("backend restart in %d ms (attempt=%lld uptime_ms=%lld)", delay,
                    static_cast<long long>(restartAttempts), static_cast<long long>(uptime));
}

void CorvidHeadlessService::onTick() {
    // Reaping comes first, so a backend that has ended counts as not running before the start
    // decision. Queued lines then go to a freshly started backend, and its events are read last.
    reapBackend();
    if (relay) relay->followUiAlive();
    if (!enabled || !backendWanted) {
        if (backend.running()) stopBackend();
    } else if (!backend.running() && (nextStartAt <= 0 || corvid::wall_clock_ms() >= nextStartAt)) {
        startBackend();
    }
    flushPendingLines();
    tailBackendEvents();
}

}  // namespace corvid::service
