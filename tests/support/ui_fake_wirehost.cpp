// A stand-in for wirehost in the interface's tests. Its behaviour comes from its environment:
//   FAKE_BACKEND_LOG          file that gets "start pid=N", then "line <text>" per input line;
//                             its whole environment goes to FAKE_BACKEND_LOG + ".env"
//   FAKE_BACKEND_EXIT         exit at once with this code (after logging the start)
//   FAKE_BACKEND_EXIT_FILE    while this file exists, exit at once with the code it holds
//   FAKE_BACKEND_STDOUT       text written to standard output at start ("\n" separated)
//   FAKE_BACKEND_IGNORE_QUIT  "1": "quit" does not end it
//   FAKE_BACKEND_IGNORE_TERM  "1": the terminate signal is ignored (it has to be killed)
//   FAKE_BACKEND_NO_READY     "1": "ping" gets no "backend_ready" event
//   FAKE_BACKEND_LOGIN        "1": starts like wirehost on a logged-in account: "backend_run" and
//                             the state "WaitZuvovParameters" at start, then "Ready" on the
//                             first input line read while FAKE_BACKEND_LOGIN_GATE (a file)
//                             exists, or on the first line when that variable is unset
//   FAKE_BACKEND_LOCK         "1": holds the database lock (ZUVOV_DB_DIR + "/wirehost.lock") as
//                             wirehost does, and ends with exit code 9 when another holds it
// Like wirehost it appends to BACKEND_EVENTS_FILE, answers "ping" with a "backend_ready"
// event and keeps running at the end of its input.
#include "support/fake_backend.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using fake_backend::append;
using fake_backend::flag;

int main() {
    const char *log = std::getenv("FAKE_BACKEND_LOG");
    fake_backend::recordStart(log);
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
    if (flag("FAKE_BACKEND_LOCK") && !fake_backend::holdDatabaseLock(log)) return 9;
    if (const char *out = std::getenv("FAKE_BACKEND_STDOUT")) {
        std::string text(out);
        for (size_t at; (at = text.find("\\n")) != std::string::npos;) text.replace(at, 2, "\n");
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
    }
    const char *events = std::getenv("BACKEND_EVENTS_FILE");
    const bool login = flag("FAKE_BACKEND_LOGIN");
    const char *gate = std::getenv("FAKE_BACKEND_LOGIN_GATE");
    bool ready = false;
    if (login) {
        append(events, "{\"type\":\"backend_run\",\"pid\":" + std::to_string(::getpid()) + "}\n");
        append(events, "{\"type\":\"auth_state\",\"state\":\"WaitZuvovParameters\"}\n");
    }

    fake_backend::readLines(log, [&](const std::string &line) {
        if (login && !ready && (!gate || ::access(gate, F_OK) == 0)) {
            ready = true;
            append(events, "{\"type\":\"auth_state\",\"state\":\"Ready\"}\n");
        }
        if (line == "ping" && !flag("FAKE_BACKEND_NO_READY"))
            append(events, "{\"type\":\"backend_ready\",\"client_id\":1}\n");
        return line == "quit" && !flag("FAKE_BACKEND_IGNORE_QUIT");
    });
    return 0;
}
