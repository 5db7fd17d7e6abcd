#pragma once
// One backend child process: spawned (fork and exec, so that its stack limit is set before the
// program runs) with its standard input on a non-blocking pipe and its output in two files, fed
// one line at a time without ever waiting for the pipe, reaped without blocking, and stopped by
// closing its input, SIGTERM, and SIGKILL when it has not ended within the grace time. The child
// never outlives the service: the kernel ends it when the service ends, by whatever signal.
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
    ~BackendChild();  // does not stop the child: it ends with the service process
    BackendChild(const BackendChild &) = delete;
    BackendChild &operator=(const BackendChild &) = delete;

    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // Output files are created (or emptied) with mode 0600. A `stackLimitKb` above 0 becomes
    // the child's RLIMIT_STACK (soft limit; the hard limit stays) before it runs the program.
    // Returns once the program runs or the spawn failed.
    SpawnResult spawn(const std::string &program, const std::vector<std::string> &env, const std::string &outPath,
                      const std::string &errPath, size_t stackLimitKb = 0);

    enum class WriteResult {
        Written,     // the whole line and its LF are in the pipe
        Started,     // the pipe took the line's start; the rest goes first, by finishLine()
        Full,        // the pipe has no room: nothing of the line went in
        NotRunning,  // no child
        Failed       // the child's input is closed (it ended or is ending)
    };
    // Writes the line and an LF without waiting. While an earlier line is unfinished, its rest
    // goes first and the new line only once it is out (else Full, and the line is not taken),
    // so no line is ever glued to part of another.
    WriteResult writeLine(const std::string &line);
    // Writes the rest of an unfinished line; Written when none is left.
    WriteResult finishLine();
    bool lineUnfinished() const { return !unfinishedRest_.empty(); }
    // The whole line whose start the child took and whose rest it did not: it never ran it.
    // Empty when there is none; forgotten by the call.
    std::string takeUnfinishedLine();
    // Write end of the child's input pipe (non-blocking), -1 when no child runs.
    int inputFd() const { return stdinFd_; }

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
    WriteResult writeRest();
    pid_t pid_ = -1;
    int stdinFd_ = -1;
    std::string unfinishedLine_;  // the line whose rest is below
    std::string unfinishedRest_;  // bytes of it (with the LF) the pipe has not taken yet
};

}  // namespace corvid::service
