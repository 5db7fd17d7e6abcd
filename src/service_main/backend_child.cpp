#include "service_main/backend_child.h"

#include "common/backend_lifetime.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace corvid::service {

BackendChild::~BackendChild() {
    if (stdinFd_ >= 0) ::close(stdinFd_);
}

void BackendChild::forget() {
    pid_ = -1;
    // An unfinished line stays for takeUnfinishedLine(): the next child gets it whole.
    unfinishedRest_.clear();
    if (stdinFd_ >= 0) ::close(stdinFd_);
    stdinFd_ = -1;
}

namespace {

// What the child tells the service before it runs the program, through a pipe that closes
// when exec succeeds. Writes of this size to a pipe are atomic.
struct ChildReport {
    int step;
    int error;
};
constexpr int kStepStackLimit = 1;  // the program runs all the same
constexpr int kStepSpawn = 2;       // the child ends without running it

// Everything the child needs, made before the fork: between fork and exec the child makes
// only async-signal-safe calls, since the service's other threads may hold locks (of the
// allocator, of stdio) that the fork copies held. setrlimit is not on POSIX's list, but on
// Linux it is the bare system call.
struct ChildPlan {
    pid_t parent;
    const char *program;
    char *const *argv;
    char *const *envp;
    const char *outPath;
    const char *errPath;
    int stdinFd;
    int reportFd;
    bool setStack;
    struct rlimit stack;
};

void reportToParent(int fd, int step, int error) {
    const ChildReport r{step, error};
    while (::write(fd, &r, sizeof r) < 0 && errno == EINTR) {
    }
}

// `fd` becomes descriptor `target`, kept open across exec.
bool placeAt(int fd, int target) {
    if (fd == target) return ::fcntl(fd, F_SETFD, 0) == 0;
    if (::dup2(fd, target) != target) return false;
    ::close(fd);
    return true;
}

bool openAt(const char *path, int target) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    return fd >= 0 && placeAt(fd, target);
}

[[noreturn]] void runChild(const ChildPlan &plan) {
    // The service ended since the fork: no backend of its may run on.
    if (!corvid::end_with_parent(plan.parent)) ::_exit(127);
    // Default handling of the signals the service changes (it ignores SIGPIPE), nothing blocked.
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &defaults, nullptr);
    ::sigaction(SIGTERM, &defaults, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (!placeAt(plan.stdinFd, 0) || !openAt(plan.outPath, 1) || !openAt(plan.errPath, 2)) {
        reportToParent(plan.reportFd, kStepSpawn, errno);
        ::_exit(127);
    }
    if (plan.setStack && ::setrlimit(RLIMIT_STACK, &plan.stack) != 0)
        reportToParent(plan.reportFd, kStepStackLimit, errno);
    ::execve(plan.program, plan.argv, plan.envp);
    reportToParent(plan.reportFd, kStepSpawn, errno);
    ::_exit(127);
}

// A close-on-exec pipe whose ends lie above the standard descriptors, so that placing those in
// the child cannot close one of them.
bool openPipe(int fds[2]) {
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    for (int i = 0; i < 2; ++i) {
        if (fds[i] > 2) continue;
        const int moved = ::fcntl(fds[i], F_DUPFD_CLOEXEC, 3);
        const int error = errno;
        ::close(fds[i]);
        fds[i] = moved;
        if (moved < 0) {
            if (fds[1 - i] >= 0) ::close(fds[1 - i]);
            errno = error;
            return false;
        }
    }
    return true;
}

// The child's reports until exec closed the pipe; the last error of each kind.
void readChildReports(int fd, int *spawnError, int *stackError) {
    ChildReport r{};
    for (;;) {
        const ssize_t n = ::read(fd, &r, sizeof r);
        if (n < 0 && errno == EINTR) continue;
        if (n != ssize_t(sizeof r)) return;
        (r.step == kStepStackLimit ? *stackError : *spawnError) = r.error;
    }
}

}  // namespace

SpawnResult BackendChild::spawn(const std::string &program, const std::vector<std::string> &env,
                                const std::string &outPath, const std::string &errPath, size_t stackLimitKb) {
    SpawnResult result;
    int input[2], reports[2];
    if (!openPipe(input)) {
        result.error = errno;
        result.step = "pipe";
        return result;
    }
    if (!openPipe(reports)) {
        result.error = errno;
        result.step = "pipe";
        ::close(input[0]);
        ::close(input[1]);
        return result;
    }
    std::vector<char *> argv{const_cast<char *>(program.c_str()), nullptr};
    std::vector<char *> envp;
    envp.reserve(env.size() + 1);
    for (const auto &e : env) envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    ChildPlan plan{};
    plan.parent = ::getpid();
    plan.program = program.c_str();
    plan.argv = argv.data();
    plan.envp = envp.data();
    plan.outPath = outPath.c_str();
    plan.errPath = errPath.c_str();
    plan.stdinFd = input[0];
    plan.reportFd = reports[1];
    if (stackLimitKb > 0) {
        // Only the soft limit: the backend may still raise it up to the hard limit it inherits.
        if (::getrlimit(RLIMIT_STACK, &plan.stack) != 0) plan.stack.rlim_max = RLIM_INFINITY;
        plan.stack.rlim_cur = rlim_t(stackLimitKb) * 1024;
        plan.setStack = true;
    }

    const pid_t pid = ::fork();
    if (pid == 0) runChild(plan);
    const int forkError = errno;
    ::close(input[0]);
    ::close(reports[1]);
    int spawnError = pid < 0 ? forkError : 0;
    if (pid > 0) readChildReports(reports[0], &spawnError, &result.stackLimitError);
    ::close(reports[0]);
    if (spawnError != 0) {
        ::close(input[1]);
        int status = 0;
        while (pid > 0 && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        result.error = spawnError;
        result.step = "posix_spawn";  // the name the log has always given a failed spawn
        return result;
    }
    ::fcntl(input[1], F_SETFL, ::fcntl(input[1], F_GETFL) | O_NONBLOCK);
    pid_ = pid;
    stdinFd_ = input[1];
    result.pid = pid;
    return result;
}

BackendChild::WriteResult BackendChild::writeRest() {
    while (!unfinishedRest_.empty()) {
        const ssize_t n = ::write(stdinFd_, unfinishedRest_.data(), unfinishedRest_.size());
        if (n > 0) {
            unfinishedRest_.erase(0, size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return WriteResult::Full;
        return WriteResult::Failed;
    }
    unfinishedLine_.clear();
    return WriteResult::Written;
}

BackendChild::WriteResult BackendChild::finishLine() {
    if (pid_ <= 0 || stdinFd_ < 0) return WriteResult::NotRunning;
    return writeRest();
}

BackendChild::WriteResult BackendChild::writeLine(const std::string &line) {
    const WriteResult before = finishLine();
    if (before != WriteResult::Written) return before;
    unfinishedLine_ = line;
    unfinishedRest_ = line + "\n";
    const size_t size = unfinishedRest_.size();
    const WriteResult r = writeRest();
    if (r == WriteResult::Written) return r;
    if (r == WriteResult::Full && unfinishedRest_.size() < size) return WriteResult::Started;
    // Nothing of it went in, or the child will never read it: the caller keeps it.
    unfinishedLine_.clear();
    unfinishedRest_.clear();
    return r;
}

std::string BackendChild::takeUnfinishedLine() {
    std::string line = std::move(unfinishedLine_);
    unfinishedLine_.clear();
    unfinishedRest_.clear();
    return line;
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
