/*
 * Reads /proc and the backend's lock file to decide whether the lock's holder is a leftover
 * backend, and ends it. backend_lock_holder asks fcntl who holds the write lock;
 * find_leftover_backend checks that holder's owner, program and parent's program in turn and sets
 * pid only for an orphan of this package's backend; end_leftover_backend then signals that pid and
 * polls the lock until it is free. The helpers in the unnamed namespace give an empty string or 0
 * when /proc cannot be read.
 */
#include "common/backend_lifetime.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace corvid {

namespace {

std::string proc_path(pid_t pid, const char *what) { return "/proc/" + std::to_string(pid) + "/" + what; }

// The program a process runs; a program file replaced since it started (an update) keeps
// its path with " (deleted)" after it. Empty when it cannot be read (another user's).
std::string program_of(pid_t pid) {
    char buf[PATH_MAX];
    // readlink writes no terminating NUL, so the returned length n bounds the string.
    const ssize_t n = ::readlink(proc_path(pid, "exe").c_str(), buf, sizeof buf - 1);
    if (n <= 0) return {};
    std::string path(buf, static_cast<std::size_t>(n));
    static const std::string kDeleted = " (deleted)";
    // The size check leaves a path that is nothing but " (deleted)" as it stands.
    if (path.size() > kDeleted.size() && path.compare(path.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
        path.resize(path.size() - kDeleted.size());
    return path;
}

std::string real_path(const std::string &path) {
    char buf[PATH_MAX];
    // When realpath fails, as for a missing file, the path is compared unresolved.
    return ::realpath(path.c_str(), buf) ? std::string(buf) : path;
}

std::string folder_of(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The parent's id from /proc/<pid>/stat (after the name, which may hold blanks and ')').
pid_t parent_of(pid_t pid) {
    std::ifstream in(proc_path(pid, "stat"));
    std::stringstream text;
    text << in.rdbuf();
    const std::string stat = text.str();
    // The last ')' ends the name, so a name such as "a) b" cannot shift the fields; the state and
    // then the parent id follow it.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    long ppid = 0;
    if (!(rest >> state >> ppid)) return 0;
    return static_cast<pid_t>(ppid);
}

std::string file_name_of(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What a user knows a process by: its program's file name, else the name the kernel keeps for
// it (readable for another user's process too).
std::string name_of(pid_t pid) {
    const std::string program = program_of(pid);
    if (!program.empty()) return file_name_of(program);
    std::ifstream in(proc_path(pid, "comm"));
    std::string name;
    std::getline(in, name);
    return name;
}

bool owned_by_me(pid_t pid) {
    struct stat sb;
    // A stat failure, as when the process has ended, counts as not this user's.
    return ::stat(proc_path(pid, "").c_str(), &sb) == 0 && sb.st_uid == ::getuid();
}

}  // namespace

bool end_with_parent(pid_t parent) {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return true;  // nothing more this child can do
    // Catches a parent that ended before the signal was set: the child has then been handed to
    // another parent, and getppid differs from the id taken before the fork.
    return ::getppid() == parent;
}

std::string backend_lock_path(const std::string &dbDir) { return dbDir + "/wirehost.lock"; }

struct flock backend_lock_request() {
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    // A length of 0 reaches from l_start to the end of the file however far it grows, so the lock
    // covers the whole file.
    fl.l_len = 0;
    return fl;
}

pid_t backend_lock_holder(const std::string &lockPath) {
    // Read-only suffices, since F_GETLK only asks; with O_NOFOLLOW a symbolic link in place of the
    // lock file fails to open and reads as a free lock.
    const int fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return 0;
    struct flock fl = backend_lock_request();
    const int rc = ::fcntl(fd, F_GETLK, &fl);
    ::close(fd);
    // F_GETLK turns l_type into F_UNLCK when this process could take the lock, else it reports a
    // holder in l_pid; a lock this process holds itself is not reported.
    if (rc != 0 || fl.l_type == F_UNLCK) return 0;
    return fl.l_pid > 0 ? fl.l_pid : 0;
}

LeftoverBackend find_leftover_backend(const std::string &dbDir, const std::string &backendProgram) {
    LeftoverBackend found;
    const pid_t holder = backend_lock_holder(backend_lock_path(dbDir));
    if (holder <= 0) {
        found.reason = "the lock is free";
        return found;
    }
    const std::string who = "pid " + std::to_string(holder);
    found.holder_pid = holder;
    found.holder_name = name_of(holder);
    // Another user's process is never taken for a leftover; its name still reaches the caller for
    // the message.
    if (!owned_by_me(holder)) {
        found.reason = who + " is another user's";
        return found;
    }
    const std::string program = program_of(holder);
    const pid_t parent = parent_of(holder);
    const std::string parentProgram = parent > 0 ? program_of(parent) : std::string();
    // A backend run by a corvid or corvid-service beside it (of this package or another copy):
    // that program is the one to close.
    const std::string folder = folder_of(program);
    // A backend "/a/b/backend" whose parent is "/a/b/corvid" counts as run by its interface; a
    // parent running a program from another folder does not.
    const bool runByItsInterface =
        !program.empty() && (parentProgram == folder + "/corvid" || parentProgram == folder + "/corvid-service");
    // The user is then pointed at the interface to close, even when the program check below turns
    // the holder down.
    if (runByItsInterface) {
        found.holder_pid = parent;
        found.holder_name = file_name_of(parentProgram);
    }
    // program_of gives the link's target, so the caller's path is resolved too; a backend of
    // another copy of the package fails here and is left alone.
    if (program.empty() || program != real_path(backendProgram)) {
        found.reason = who + " runs " + (program.empty() ? std::string("an unknown program") : program);
        return found;
    }
    if (runByItsInterface) {
        // The part after the folder and its '/' is "corvid" or "corvid-service".
        found.reason = who + " belongs to the running " + parentProgram.substr(folder.size() + 1) + " pid " +
                       std::to_string(parent);
        return found;
    }
    // Only here is pid set: this user's process, running this backend program, whose parent is
    // neither interface beside it.
    found.pid = holder;
    found.reason = who + " was left by an earlier run (its parent is pid " + std::to_string(parent) + ")";
    return found;
}

bool end_leftover_backend(pid_t pid, const std::string &lockPath, int graceMs) {
    if (pid <= 0) return backend_lock_holder(lockPath) == 0;
    auto lockFreedWithin = [&](int ms) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            // The wait ends once pid no longer holds the lock, whether it is free or taken by
            // another process; the check after it tells the two apart.
            if (backend_lock_holder(lockPath) != pid) return true;
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    };
    ::kill(pid, SIGTERM);
    // With the default of 1500 ms, SIGTERM gets up to 1.5 s and SIGKILL another 1.5 s, polled
    // every 20 ms.
    if (lockFreedWithin(graceMs)) return backend_lock_holder(lockPath) == 0;
    ::kill(pid, SIGKILL);
    // Another process may hold the lock once pid is gone, and that gives false.
    return lockFreedWithin(graceMs) && backend_lock_holder(lockPath) == 0;
}

}  // namespace corvid
