#pragma once
// One backend child process: spawned (fork and exec, so that its stack limit is set before the
// program runs) with its standard input on a pipe and its output in two files, fed one line at
// a time, reaped without blocking, and stopped by closing its input, SIGTERM, and SIGKILL when
// it has not ended within the grace time.
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace corvid::service {

struct SpawnResult {
    pid_t pid = -1;
    int error = 0;            // errno-style code on failure
    const char *step = "";    // "pipe" or "posix_spawn" (the spawn itself) on failure
    int stackLimitError = 0;  // errno of a stack limit the child could not take; it runs all the same
};

class BackendChild {
public:
    BackendChild() = default;
    ~BackendChild();  // does not stop the child: it outlives the service by design
    BackendChild(const BackendChild &) = delete;
    BackendChild &operator=(const BackendChild &) = delete;

    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // Output files are created (or emptied) with mode 0600. A `stackLimitKb` above 0 becomes
    // the child's RLIMIT_STACK (soft limit; the hard limit stays) before it runs the program.
    // Returns once the program runs or the spawn failed.
    SpawnResult spawn(const std::string &program, const std::vector<std::string> &env, const std::string &outPath,
                      const std::string &errPath, size_t stackLimitKb = 0);

    enum class WriteResult { Written, NotRunning, Failed, TimedOut };
    // Writes the line and an LF; waits at most timeoutMs for room in the pipe.
    WriteResult writeLine(const std::string &line, int timeoutMs = 1000);

    struct Reaped {
        bool ended = false;
        bool pollFailed = false;
        int pollErrno = 0;
        int exitCode = -1;   // exit status, or 128 + signal
        int statusFlag = 0;  // 1 when a signal ended it
    };
    // Polls without blocking; when the child ended, forgets it.
    Reaped reap();

    // Closes stdin, sends SIGTERM, waits up to graceMs (polling every 50 ms), then SIGKILL and
    // a blocking wait. Returns true when it ended within the grace time.
    bool stop(int graceMs = 1200);

private:
    void forget();
    pid_t pid_ = -1;
    int stdinFd_ = -1;
};

}  // namespace corvid::service
