#include "service_main/backend_child.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace corvid::service {

BackendChild::~BackendChild() {
    if (stdinFd_ >= 0) ::close(stdinFd_);
}

void BackendChild::forget() {
    pid_ = -1;
    if (stdinFd_ >= 0) ::close(stdinFd_);
    stdinFd_ = -1;
}

SpawnResult BackendChild::spawn(const std::string &program, const std::vector<std::string> &env,
                                const std::string &outPath, const std::string &errPath) {
    SpawnResult result;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        result.error = errno;
        result.step = "pipe";
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    // The child starts with default signal handling (the service itself ignores SIGPIPE).
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char *> argv{const_cast<char *>(program.c_str()), nullptr};
    std::vector<char *> envp;
    envp.reserve(env.size() + 1);
    for (const auto &e : env) envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);

    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(fds[0]);
    if (rc != 0) {
        ::close(fds[1]);
        result.error = rc;
        result.step = "posix_spawn";
        return result;
    }
    ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    pid_ = pid;
    stdinFd_ = fds[1];
    result.pid = pid;
    return result;
}

BackendChild::WriteResult BackendChild::writeLine(const std::string &line, int timeoutMs) {
    if (pid_ <= 0 || stdinFd_ < 0) return WriteResult::NotRunning;
    std::string data = line + "\n";
    size_t done = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (done < data.size()) {
        ssize_t n = ::write(stdinFd_, data.data() + done, data.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return WriteResult::TimedOut;
            struct pollfd pfd {
                stdinFd_, POLLOUT, 0
            };
            ::poll(&pfd, 1, static_cast<int>(left.count()));
            continue;
        }
        return WriteResult::Failed;
    }
    return WriteResult::Written;
}

BackendChild::Reaped BackendChild::reap() {
    Reaped r;
    if (pid_ <= 0) return r;
    int status = 0;
    pid_t got = ::waitpid(pid_, &status, WNOHANG);
    if (got == 0) return r;
    if (got < 0) {
        r.pollFailed = true;
        r.pollErrno = errno;
        forget();
        return r;
    }
    r.ended = true;
    if (WIFEXITED(status)) {
        r.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        r.exitCode = 128 + WTERMSIG(status);
        r.statusFlag = 1;
    }
    forget();
    return r;
}

bool BackendChild::stop(int graceMs) {
    if (pid_ <= 0) return true;
    pid_t pid = pid_;
    forget();
    ::kill(pid, SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
    for (;;) {
        int status = 0;
        pid_t got = ::waitpid(pid, &status, WNOHANG);
        if (got == pid || (got < 0 && errno == ECHILD)) return true;
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return false;
}

}  // namespace corvid::service
