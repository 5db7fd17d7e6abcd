/*
 * Drives one wirehost child against the simulated library. start installs the library into the
 * package tree and points the events file, the log, the request log and the control folder into
 * the tree's data folder through the environment. It then waits for BACKEND_READY on stdout. login
 * answers the prompts through send, and the accessors read the files back as they grow.
 * stdout_seen_ holds the output gathered so far, and stop caches the child's result in last_ for
 * the destructor and for later calls.
 */
#include "support/sim_wirehost.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/sim_control_file.h"
#include "support/wait_until.h"

namespace {

// The process runner counts its bounds in seconds.
constexpr int kPatienceSeconds = kPatienceMs / 1000;

// Keeps only text ended by a newline, because the writer may still be in the middle of the last
// line. For example, "a\nb\nc" gives {"a","b"}, and "" gives no lines.
std::vector<std::string> complete_lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t nl = text.find('\n', start);
        if (nl == std::string::npos) break;
        out.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return out;
}

}  // namespace

// own_tree_ is declared before tree_, so it is built first and tree_ may point into it. When
// shared is given, nothing is owned and the caller must keep that tree alive.
SimWirehost::SimWirehost(const PackageTree* shared)
    : own_tree_(shared ? nullptr : std::make_unique<PackageTree>()), tree_(shared ? shared : own_tree_.get()) {}

SimWirehost::~SimWirehost() { stop(); }

::testing::AssertionResult SimWirehost::start(const SimOptions& options) {
    if (running_) return ::testing::AssertionFailure() << "wirehost already started";
    const std::string library = sim_library();
    if (!std::filesystem::exists(library)) {
        return ::testing::AssertionFailure() << "the simulated ZUVov library is missing: " << library;
    }
    install_program(*tree_, library);
    ::mkdir(control_dir().c_str(), 0700);
    ChildOptions opt;
    opt.env = base_env(*tree_);
    opt.env["BACKEND_EVENTS_FILE"] = events_path();
    opt.env["ZUVOV_LOG_FILE"] = log_path();
    opt.env["ZUVOV_SIM_REQUEST_LOG"] = requests_path();
    opt.env["ZUVOV_SIM_CONTROL"] = control_dir();
    if (!options.scenario.empty()) opt.env["ZUVOV_SIM_SCENARIO"] = options.scenario;
    if (options.hub_mode) opt.env["WIREHOST_MODE"] = "hub";
    hub_mode_ = options.hub_mode;
    // Stdin stays open because send and the final quit in stop write to child_.stdin_fd.
    opt.close_stdin = false;
    child_ = start_wirehost(*tree_, opt);
    if (child_.pid < 0) return ::testing::AssertionFailure() << "cannot start wirehost";
    // running_ is set before the readiness wait so that the stop() below ends this child when
    // BACKEND_READY never comes.
    running_ = true;
    // Output from an earlier run on this object is dropped, so the waits match only this child.
    stdout_seen_.clear();
    if (!wait_stdout("BACKEND_READY")) {
        const RunResult r = stop();
        return ::testing::AssertionFailure() << "wirehost did not come up (exit " << r.exit_code << ")\nstdout:\n"
                                             << stdout_seen_ << "\nstderr:\n"
                                             << r.err;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult SimWirehost::login(const SimLogin& answers) {
    if (!running_) return ::testing::AssertionFailure() << "login before start";
    // Each prompt is awaited before its answer is written, so the answers follow the order the
    // library asks in. A missing prompt returns everything seen so far for diagnosis.
    if (!wait_stdout("NEED phone")) return ::testing::AssertionFailure() << "no phone prompt:\n" << stdout_seen_;
    send("phone " + answers.phone);
    if (!wait_stdout("NEED code")) return ::testing::AssertionFailure() << "no code prompt:\n" << stdout_seen_;
    send("code " + answers.code);
    if (!answers.password.empty()) {
        if (!wait_stdout("NEED password")) {
            return ::testing::AssertionFailure() << "no password prompt:\n" << stdout_seen_;
        }
        send("password " + answers.password);
    }
    // The own user follows readiness, except in hub mode, which never asks for it.
    if (!wait_stdout("AUTH_STATE Ready") || (!hub_mode_ && !wait_stdout("ME id="))) {
        return ::testing::AssertionFailure() << "login did not finish:\n" << stdout_seen_;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult SimWirehost::start_logged_in(const SimOptions& options, const SimLogin& answers) {
    ::testing::AssertionResult started = start(options);
    if (!started) return started;
    return login(answers);
}

void SimWirehost::send(const std::string& line) {
    const std::string text = line + "\n";
    std::size_t done = 0;
    // Loops because write may take only part of the text. It stops on an error or once stop() has
    // cleared running_, and a short write is reported as a non-fatal test failure.
    while (running_ && done < text.size()) {
        const ssize_t n = ::write(child_.stdin_fd, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (done < text.size()) ADD_FAILURE() << "wirehost did not take the command line: " << line;
}

bool SimWirehost::wait_stdout(const std::string& needle) {
    // Text already seen satisfies the wait even after the process has ended, so a marker printed
    // before exit is still found.
    if (stdout_seen_.find(needle) != std::string::npos) return true;
    return running_ && wait_for_stdout(child_, needle, stdout_seen_, kPatienceSeconds);
}

std::string SimWirehost::events_text() const { return read_file(events_path()); }

std::vector<std::string> SimWirehost::events() const { return complete_lines(events_text()); }

std::vector<std::string> SimWirehost::events_with(const std::string& piece) const {
    std::vector<std::string> out;
    for (const std::string& line : events()) {
        if (line.find(piece) != std::string::npos) out.push_back(line);
    }
    return out;
}

std::vector<std::string> SimWirehost::events_of(const std::string& type) const {
    // The closing quote in head keeps "auth" from matching "auth_state" lines. It also requires
    // "type" to be the first key, written without spaces.
    const std::string head = "{\"type\":\"" + type + "\"";
    std::vector<std::string> out;
    for (const std::string& line : events()) {
        if (line.compare(0, head.size(), head) == 0) out.push_back(line);
    }
    return out;
}

std::string SimWirehost::wait_event(const std::vector<std::string>& pieces, std::size_t skip) const {
    std::string found;
    wait_until([&] {
        const std::vector<std::string> all = events();
        for (std::size_t i = skip; i < all.size(); ++i) {
            bool every = true;
            for (const std::string& piece : pieces) every = every && all[i].find(piece) != std::string::npos;
            if (every) {
                found = all[i];
                return true;
            }
        }
        return false;
    });
    return found;
}

// Requires an exact whole-line match and returns the first occurrence, so comparing two results
// gives the order of the events.
std::size_t SimWirehost::index_of(const std::string& line) const {
    const std::vector<std::string> all = events();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i] == line) return i;
    }
    return std::string::npos;
}

std::string SimWirehost::log() const { return read_file(log_path()); }

bool SimWirehost::wait_log(const std::string& piece) const {
    return wait_until([&] { return log().find(piece) != std::string::npos; });
}

std::string SimWirehost::requests() const { return read_file(requests_path()); }

bool SimWirehost::wait_request(const std::string& piece) const {
    return wait_until([&] { return requests().find(piece) != std::string::npos; });
}

std::string SimWirehost::check_requests() const { return check_request_log(requests_path()); }

::testing::AssertionResult SimWirehost::control(const std::string& json_line) {
    if (!running_) return ::testing::AssertionFailure() << "control command before start: " << json_line;
    // hand_over_control_file returns only after the file is gone, so consecutive control calls are
    // taken by the library one after another.
    const std::string error = hand_over_control_file(control_dir(), {json_line});
    if (!error.empty()) return ::testing::AssertionFailure() << error << "\ncommand: " << json_line;
    return ::testing::AssertionSuccess();
}

RunResult SimWirehost::stop() {
    // After the first stop, last_ is returned unchanged, so the destructor's call after an
    // explicit stop does nothing more.
    if (!running_) return last_;
    if (child_.stdin_fd >= 0) {
        // The quit line is best effort. A failed write is ignored, and finish_child still collects
        // the exit within the bound.
        const ssize_t ignored = ::write(child_.stdin_fd, "quit\n", 5);
        (void)ignored;
    }
    // Cleared before collecting, so that send and wait_stdout no longer use a child that is
    // ending.
    running_ = false;
    last_ = finish_child(child_, kPatienceSeconds);
    // The remaining output joins stdout_seen_, so the failure message in start shows what the
    // child printed before it exited.
    stdout_seen_ += last_.out;
    return last_;
}
