/*
 * Forks a child that turns core dumps off, caps its own file size at `limitBytes`, runs the writer
 * and exits with 0 or 1 according to the writer's result. The parent waits for the child and reads
 * its end into a CutShortEnd. A failed fork or wait returns the all-false default.
 */
#include "support/cut_short_write.h"

#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvid_test {

CutShortEnd run_cut_short(std::size_t limitBytes, CutShort how, const std::function<bool()> &writer) {
    CutShortEnd end;
    const pid_t child = ::fork();
    if (child < 0) return end;
    if (child == 0) {
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        const rlimit size{rlim_t(limitBytes), rlim_t(limitBytes)};
        ::setrlimit(RLIMIT_FSIZE, &size);
        if (how == CutShort::DiskFull) ::signal(SIGXFSZ, SIG_IGN);
        _exit(writer() ? 0 : 1);
    }
    int status = 0;
    // The wait is retried when a signal interrupts it; any other failure gives up with the
    // default.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return end;
    }
    end.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ;
    end.reported = WIFEXITED(status);
    end.result = end.reported && WEXITSTATUS(status) == 0;
    return end;
}

}  // namespace corvid_test
