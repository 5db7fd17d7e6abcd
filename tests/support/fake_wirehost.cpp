// A stand-in for wirehost in the service's tests. It records what it is given and writes a
// few events; its behaviour comes from its environment:
//   FAKE_BACKEND_LOG          file that gets "start pid=N", then "line <text>" per input line
//   FAKE_BACKEND_EXIT         exit at once with this code (after logging the start)
//   FAKE_BACKEND_IGNORE_TERM  "1": ignore SIGTERM (the service has to kill it)
//   FAKE_BACKEND_LOCK         "1": holds the database lock (ZUVOV_DB_DIR + "/wirehost.lock") as
//                             wirehost does, and ends with exit code 9 when another holds it
//   FAKE_BACKEND_READY_MS     logs in this many ms after its start: "auth_state"
//                             WaitZuvovParameters first, Ready then (logged as "ready"); a line
//                             that needs Ready before that is logged as "refused <text>" too
// It writes its whole environment to FAKE_BACKEND_LOG + ".env", and like wirehost it empties
// BACKEND_EVENTS_FILE at start unless BACKEND_EVENTS_APPEND is "1", answers "ping" with a
// "pong" event, ends on "quit" and keeps running at the end of its input.
#include "support/fake_backend.h"

#include "common/command_catalog.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

bool needsReady(const std::string &line) {
    const std::optional<corvid::Command> command = corvid::command_from_word(line.substr(0, line.find(' ')));
    return command && corvid::command_needs_ready(*command);
}

}  // namespace

int main() {
    const char *log = std::getenv("FAKE_BACKEND_LOG");
    fake_backend::recordStart(log);
    if (const char *code = std::getenv("FAKE_BACKEND_EXIT")) return std::atoi(code);
    if (fake_backend::flag("FAKE_BACKEND_IGNORE_TERM")) std::signal(SIGTERM, SIG_IGN);
    if (fake_backend::flag("FAKE_BACKEND_LOCK") && !fake_backend::holdDatabaseLock(log)) return 9;

    const char *events = std::getenv("BACKEND_EVENTS_FILE");
    int eventsFd = -1;
    if (events && *events) {
        int flags = O_WRONLY | O_CREAT | O_APPEND;
        if (!fake_backend::flag("BACKEND_EVENTS_APPEND")) flags |= O_TRUNC;
        eventsFd = ::open(events, flags, 0600);
    }
    auto emit = [&](const std::string &json) {
        if (eventsFd < 0) return;
        ssize_t ignored = ::write(eventsFd, json.data(), json.size());
        ignored = ::write(eventsFd, "\n", 1);
        (void)ignored;
    };
    std::atomic<bool> ready{false};
    const char *readyMs = std::getenv("FAKE_BACKEND_READY_MS");
    const auto logIn = [&] {
        emit("{\"type\":\"auth_state\",\"state\":\"Ready\"}");
        fake_backend::append(log, "ready\n");
        ready = true;
    };
    std::thread loggingIn;
    if (readyMs && *readyMs) {
        emit("{\"type\":\"auth_state\",\"state\":\"WaitZuvovParameters\"}");
        loggingIn = std::thread([&, wait = std::atoi(readyMs)] {
            std::this_thread::sleep_for(std::chrono::milliseconds(wait));
            logIn();
        });
    } else {
        logIn();
    }

    fake_backend::readLines(log, [&](const std::string &line) {
        if (line == "ping") emit("{\"type\":\"pong\"}");
        if (!ready && needsReady(line)) fake_backend::append(log, "refused " + line + "\n");
        return line == "quit";
    });
    if (loggingIn.joinable()) loggingIn.join();
    return 0;
}
