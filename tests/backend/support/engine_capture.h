// Test fixture for backend handlers run in-process: an EngineState whose ZUVov
// requests are recorded instead of sent, and the three output channels (status
// lines, events, log lines) redirected into temporary files that tests read back.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "engine_state.h"

class EngineCapture {
public:
    EngineCapture();
    ~EngineCapture();
    EngineCapture(const EngineCapture&) = delete;
    EngineCapture& operator=(const EngineCapture&) = delete;

    EngineState st;

    std::vector<std::string> requests() const;  // every request handed to ZUVov
    std::vector<std::string> events() const;    // event lines
    std::vector<std::string> status() const;    // standard output lines
    std::vector<std::string> log() const;       // log lines, "[backend] " prefix kept
    // Forgets everything captured so far.
    void clear();

    // Event lines whose "type" member equals `type`.
    std::vector<std::string> events_of(const std::string& type) const;

private:
    TempDir dir_;
    int saved_stdout_ = -1;
    std::FILE* saved_stdout_file_ = nullptr;
    int out_fd_ = -1;
    int saved_events_fd_ = -1;
    int saved_log_fd_ = -1;
    bool saved_verbose_ = true;
    bool saved_hub_ = false;
    bool saved_log_stderr_ = false;
};
