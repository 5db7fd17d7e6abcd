// Test fixture for backend handlers run in-process: a fresh EngineState whose ZUVov
// requests are recorded instead of sent, and the three output channels (status
// lines, events, log lines) redirected into temporary files that tests read back.
// The state's output channels are published for the fixture's lifetime; the ones
// published before are restored afterwards.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "engine_state.h"

// Publishes `channels` as the process's output channels for its lifetime and
// restores the ones published before.
class ScopedOutputChannels {
public:
    explicit ScopedOutputChannels(const OutputChannels& channels);
    ~ScopedOutputChannels();
    ScopedOutputChannels(const ScopedOutputChannels&) = delete;
    ScopedOutputChannels& operator=(const ScopedOutputChannels&) = delete;

private:
    OutputChannels saved_;
};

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
    OutputChannels saved_output_;
};

// Runs one command line through the command frame with every subsystem's handlers
// installed, as wirehost's loop does: the login gate and argument checks included.
void run_command(EngineState& st, const std::string& line);

// Hands one ZUVov object to the dispatcher with every subsystem's handlers installed, as
// wirehost's loop does with what the library answers.
void run_td_object(EngineState& st, const std::string& json);
