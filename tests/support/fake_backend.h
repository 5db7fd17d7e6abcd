#pragma once
// What the wirehost stand-ins of the service's and the interface's tests share: appending to a
// file, reading a "1" flag from the environment, recording their start, and reading their
// input line by line as wirehost does.
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/types.h>
#include <string>
#include <unistd.h>

extern char **environ;

namespace fake_backend {

inline void append(const char *path, const std::string &text) {
    if (!path || !*path) return;
    int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0) return;
    ssize_t ignored = ::write(fd, text.data(), text.size());
    (void)ignored;
    ::close(fd);
}

inline bool flag(const char *name) {
    const char *value = std::getenv(name);
    return value && std::strcmp(value, "1") == 0;
}

// Writes "start pid=N" to `log` and the whole environment to `log` + ".env" (a fresh file).
inline void recordStart(const char *log) {
    append(log, "start pid=" + std::to_string(::getpid()) + "\n");
    if (!log) return;
    std::string dump;
    for (char **e = environ; *e; ++e) dump += std::string(*e) + "\n";
    const std::string envPath = std::string(log) + ".env";
    ::unlink(envPath.c_str());
    append(envPath.c_str(), dump);
}

// Takes the database lock (ZUVOV_DB_DIR + "/wirehost.lock") as wirehost does and keeps it for
// the life of the process; logs "locked", or "locked out" and returns false when another holds it.
inline bool holdDatabaseLock(const char *log) {
    const char *db = std::getenv("ZUVOV_DB_DIR");
    const std::string path = std::string(db ? db : ".") + "/wirehost.lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (fd < 0 || ::fcntl(fd, F_SETLK, &fl) != 0) {
        append(log, "locked out\n");
        return false;
    }
    append(log, "locked\n");
    return true;
}

// Reads standard input line by line, logs each line to `log` as "line <text>" and hands it to
// `onLine`, until `onLine` returns true. Like wirehost, the end of input does not stop it.
template <typename OnLine>
void readLines(const char *log, OnLine onLine) {
    std::string pending;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(0, buf, sizeof buf);
        if (n <= 0) {
            ::pause();
            continue;
        }
        pending.append(buf, static_cast<size_t>(n));
        for (size_t lf; (lf = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, lf);
            pending.erase(0, lf + 1);
            append(log, "line " + line + "\n");
            if (onLine(line)) return;
        }
    }
}

}  // namespace fake_backend
