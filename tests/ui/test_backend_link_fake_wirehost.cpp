// A stand-in for wirehost in the interface's tests. Its behaviour comes from its environment:
//   FAKE_BACKEND_LOG          file that gets "start pid=N", then "line <text>" per input line;
//                             its whole environment goes to FAKE_BACKEND_LOG + ".env"
//   FAKE_BACKEND_EXIT         exit at once with this code (after logging the start)
//   FAKE_BACKEND_EXIT_FILE    while this file exists, exit at once with the code it holds
//   FAKE_BACKEND_STDOUT       text written to standard output at start ("\n" separated)
//   FAKE_BACKEND_IGNORE_QUIT  "1": "quit" does not end it
//   FAKE_BACKEND_IGNORE_TERM  "1": the terminate signal is ignored (it has to be killed)
//   FAKE_BACKEND_NO_READY     "1": "ping" gets no "backend_ready" event
// Like wirehost it appends to BACKEND_EVENTS_FILE, answers "ping" with a "backend_ready"
// event and keeps running at the end of its input.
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

bool flag(const char *name) {
    const char *value = std::getenv(name);
    return value && std::strcmp(value, "1") == 0;
}

}  // namespace

int main() {
    const char *log = std::getenv("FAKE_BACKEND_LOG");
    append(log, "start pid=" + std::to_string(::getpid()) + "\n");
    if (log) {
        std::string dump;
        for (char **e = environ; *e; ++e) dump += std::string(*e) + "\n";
        const std::string envPath = std::string(log) + ".env";
        ::unlink(envPath.c_str());
        append(envPath.c_str(), dump);
    }
    if (const char *code = std::getenv("FAKE_BACKEND_EXIT")) return std::atoi(code);
    if (const char *exitFile = std::getenv("FAKE_BACKEND_EXIT_FILE")) {
        if (FILE *f = std::fopen(exitFile, "r")) {
            int code = 1;
            if (std::fscanf(f, "%d", &code) != 1) code = 1;
            std::fclose(f);
            return code;
        }
    }
    if (flag("FAKE_BACKEND_IGNORE_TERM")) std::signal(SIGTERM, SIG_IGN);
    if (const char *out = std::getenv("FAKE_BACKEND_STDOUT")) {
        std::string text(out);
        for (size_t at; (at = text.find("\\n")) != std::string::npos;) text.replace(at, 2, "\n");
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
    }
    const char *events = std::getenv("BACKEND_EVENTS_FILE");

    std::string pending;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(0, buf, sizeof buf);
        if (n <= 0) {
            // End of input does not stop the backend.
            ::pause();
            continue;
        }
        pending.append(buf, static_cast<size_t>(n));
        for (size_t lf; (lf = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, lf);
            pending.erase(0, lf + 1);
            append(log, "line " + line + "\n");
            if (line == "ping" && !flag("FAKE_BACKEND_NO_READY"))
                append(events, "{\"type\":\"backend_ready\",\"client_id\":1}\n");
            if (line == "quit" && !flag("FAKE_BACKEND_IGNORE_QUIT")) return 0;
        }
    }
}
