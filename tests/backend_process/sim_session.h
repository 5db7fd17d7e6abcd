// A wirehost logged in to the simulated ZUVov library's demo account, for tests
// that send commands and wait for events, log lines and the sim's request log.
#pragma once

#include <string>
#include <vector>

#include "process_harness.h"

class SimSession {
public:
    SimSession();
    ~SimSession();
    // A scenario file for the library instead of the built-in demo account (before start).
    void set_scenario(const std::string& path) { scenario_path_ = path; }
    // False (with a reason in `error`) when the library is missing or login failed.
    bool start(std::string& error);
    void send(const std::string& line);
    // Waits until an event line holding every piece appears; returns it ("" on time-out).
    std::string wait_event(const std::vector<std::string>& pieces, int max_ms = 8000);
    // Waits until the backend log holds `piece`.
    bool wait_log(const std::string& piece, int max_ms = 8000);
    std::vector<std::string> events() const;
    std::vector<std::string> events_with(const std::string& piece) const;
    std::string log() const;
    std::string requests() const;
    // The schema checker's verdict on every request sent so far ("" when clean).
    std::string check_requests() const;
    // Drops one command line into the sim's control folder.
    void control(const std::string& json_line);
    // Ends the process; its exit code.
    int stop();
    const TempTree& tree() const { return tree_; }
    std::string files_dir() const { return tree_.data_dir() + "/zuvov-files"; }

private:
    TempTree tree_;
    RunningChild child_;
    bool running_ = false;
    std::string events_path_, log_path_, requests_path_, control_dir_, scenario_path_;
    int control_seq_ = 0;
};
