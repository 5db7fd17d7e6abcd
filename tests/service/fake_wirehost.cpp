// A stand-in for wirehost in the service's tests. It records what it is given and writes a
// few events; its behaviour comes from its environment:
//   FAKE_BACKEND_LOG          file that gets "start pid=N", then "line <text>" per input line
//   FAKE_BACKEND_EXIT         exit at once with this code (after logging the start)
//   FAKE_BACKEND_IGNORE_TERM  "1": ignore SIGTERM (the service has to kill it)
// It writes its whole environment to FAKE_BACKEND_LOG + ".env", and like wirehost it empties
// BACKEND_EVENTS_FILE at start unless BACKEND_EVENTS_APPEND is "1", answers "ping" with a
// "pong" event, ends on "quit" and keeps running at the end of its input.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

extern char **environ;

namespace {

void append(const char *path, const std::string &text) {
    if (!path || !*path) return;
    int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0) return;
    ssize_t ignored = ::write(fd, text.data(), text.size());
    (void)ignored;
    ::close(fd);
}

}  // namespace

int main() {
    const char *log = std::getenv("FAKE_BACKEND_LOG");
    append(log, "start pid=" + std::to_string(::getpid()) + "\n");
    if (log) {
        std::string dump;
        for (char **e = environ; *e; ++e) dump += std::string(*e) + "\n";
        std::string envPath = std::string(log) + ".env";
        int fd = ::open(envPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            ssize_t ignored = ::write(fd, dump.data(), dump.size());
            (void)ignored;
            ::close(fd);
        }
    }
    if (const char *code = std::getenv("FAKE_BACKEND_EXIT")) return std::atoi(code);
    if (const char *ignore = std::getenv("FAKE_BACKEND_IGNORE_TERM"); ignore && std::strcmp(ignore, "1") == 0)
        std::signal(SIGTERM, SIG_IGN);

    const char *events = std::getenv("BACKEND_EVENTS_FILE");
    const char *appendMode = std::getenv("BACKEND_EVENTS_APPEND");
    int eventsFd = -1;
    if (events && *events) {
        int flags = O_WRONLY | O_CREAT | O_APPEND;
        if (!(appendMode && std::strcmp(appendMode, "1") == 0)) flags |= O_TRUNC;
        eventsFd = ::open(events, flags, 0600);
    }
    auto emit = [&](const std::string &json) {
        if (eventsFd < 0) return;
        ssize_t ignored = ::write(eventsFd, json.data(), json.size());
        ignored = ::write(eventsFd, "\n", 1);
        (void)ignored;
    };
    emit("{\"type\":\"auth_state\",\"state\":\"Ready\"}");

    std::string pending;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(0, buf, sizeof buf);
        if (n <= 0) {
            ::pause();  // like wirehost, the end of input does not stop it
            continue;
        }
        pending.append(buf, size_t(n));
        size_t lf;
        while ((lf = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, lf);
            pending.erase(0, lf + 1);
            append(log, "line " + line + "\n");
            if (line == "ping") emit("{\"type\":\"pong\"}");
            if (line == "quit") return 0;
        }
    }
}
