/*
 * Runs the wirehost program as a child process inside a temporary tree, loaded with the simulated
 * library, and takes it through login with a phone number and a code. Tests then write command
 * lines to its stdin and read what it leaves in files under the data directory: the event lines,
 * the backend log and the simulated library's request log. The wait helpers poll by reading the
 * whole file again every 20 ms until a match turns up or the deadline passes. Control commands
 * reach the simulation as numbered files in a folder that is given to the child through an
 * environment variable.
 */
#include "sim_session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

}  // namespace

// Every path is fixed here from the tree's data directory, so the child's environment is known
// before start. set_scenario has to be called before start, because start reads scenario_path_.
SimSession::SimSession() {
    events_path_ = tree_.data_dir() + "/backend_events.jsonl";
    log_path_ = tree_.data_dir() + "/backend.log";
    requests_path_ = tree_.data_dir() + "/requests.log";
    control_dir_ = tree_.data_dir() + "/sim-control";
}

SimSession::~SimSession() {
    if (running_) stop();
}

// The order matters: check the library, install it, create the control folder, build the
// environment, spawn the child, and then take three login steps, each of which waits for its
// AUTH_STATE line. running_ is set before the waits, so a login that fails still gets stopped by
// the destructor.
bool SimSession::start(std::string& error) {
    if (sim_library().empty()) {
        error = "simulated ZUVov library not built";
        return false;
    }
    install_program(tree_, sim_library());
    mkdir(control_dir_.c_str(), 0700);
    ChildOptions opt;
    opt.env = base_env(tree_);
    opt.env["BACKEND_EVENTS_FILE"] = events_path_;
    opt.env["ZUVOV_LOG_FILE"] = log_path_;
    opt.env["ZUVOV_SIM_REQUEST_LOG"] = requests_path_;
    opt.env["ZUVOV_SIM_CONTROL"] = control_dir_;
    if (!scenario_path_.empty()) opt.env["ZUVOV_SIM_SCENARIO"] = scenario_path_;
    // stdin stays open because send() writes commands to it. The harness kills the child after 30
    // s as a safeguard.
    opt.close_stdin = false;
    opt.safety_kill_seconds = 30;
    child_ = start_wirehost(tree_, opt);
    running_ = true;
    std::string seen;
    if (!wait_for_stdout(child_, "AUTH_STATE WaitPhoneNumber", seen)) {
        error = "no phone number state: " + seen;
        return false;
    }
    send("phone +15550001000");
    if (!wait_for_stdout(child_, "AUTH_STATE WaitCode", seen)) {
        error = "no code state: " + seen;
        return false;
    }
    send("code 12345");
    if (!wait_for_stdout(child_, "AUTH_STATE Ready", seen)) {
        error = "not ready: " + seen;
        return false;
    }
    return true;
}

// Keeps writing until the whole line is written, since write may accept only part of it. On an
// error or a zero-byte write it gives up without any report.
void SimSession::send(const std::string& line) {
    std::string text = line + "\n";
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(child_.stdin_fd, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

std::vector<std::string> SimSession::events() const { return lines_of(read_file(events_path_)); }

std::vector<std::string> SimSession::events_with(const std::string& piece) const {
    std::vector<std::string> out;
    for (const std::string& line : events()) {
        if (line.find(piece) != std::string::npos) out.push_back(line);
    }
    return out;
}

// Each pass reads the whole event file again and returns the first line that holds every piece.
// That can be a line left by an earlier command. The deadline is checked after each scan, so at
// least one scan always happens.
std::string SimSession::wait_event(const std::vector<std::string>& pieces, int max_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(max_ms);
    for (;;) {
        for (const std::string& line : events()) {
            bool all = true;
            for (const std::string& p : pieces) all = all && line.find(p) != std::string::npos;
            if (all) return line;
        }
        if (std::chrono::steady_clock::now() > deadline) return "";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool SimSession::wait_log(const std::string& piece, int max_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(max_ms);
    while (log().find(piece) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::string SimSession::log() const { return read_file(log_path_); }
std::string SimSession::requests() const { return read_file(requests_path_); }

std::string SimSession::check_requests() const { return check_request_log(requests_path_); }

// Names run 0001.json, 0002.json and so on. Writing to .tmp and then renaming within the same
// folder means a numbered file appears only once its whole line has been written.
void SimSession::control(const std::string& json_line) {
    char name[64];
    std::snprintf(name, sizeof name, "/%04d.json", ++control_seq_);
    const std::string temp = control_dir_ + "/.tmp";
    {
        std::ofstream out(temp, std::ios::binary);
        out << json_line << "\n";
    }
    std::rename(temp.c_str(), (control_dir_ + name).c_str());
}

// Returns -1 when nothing is running. Clearing running_ first keeps the destructor from stopping
// the child a second time. It then sends quit and waits for the child to exit.
int SimSession::stop() {
    if (!running_) return -1;
    running_ = false;
    send("quit");
    return finish_child(child_).exit_code;
}
