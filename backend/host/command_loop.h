// The engine loop: one thread runs every command, every ZUVov answer and every
// event. Each pass:
//   1. drain standard input (non-blocking) and frame it into lines
//   2. run the lines in order ("quit" drops the rest of the pass's lines)
//   3. the login step, 4. the history retry, 5. one paced user request
//   6. wait up to kReceiveTimeoutSeconds for one ZUVov object and dispatch it
// The loop ends after the pass in which "quit" ran or ZUVov reported its closed
// state. End of input does not end it.
#pragma once

#include <string>
#include <vector>

#include "command_frame.h"

struct EngineState;
struct TopicHooks;

// Standard input between passes: the start of a line not yet ended, and whether
// the loop goes on after this pass.
struct CommandInput {
    bool keep_running = true;
    std::string stdin_pending;
    bool stdin_discarding = false;  // dropping the rest of an overlong line
};

constexpr double kReceiveTimeoutSeconds = 0.2;

// Reads everything waiting on `fd` and frames it. Returns false at end of input
// or on a read error (reported on standard error).
bool drain_input(int fd, EngineState& st, std::vector<InputLine>& lines);

// Runs the lines of one pass; stops after "quit".
void run_pass_lines(EngineState& st, const TopicHooks& hooks, const std::vector<InputLine>& lines);

// One full pass (reading descriptor 0 and waiting on ZUVov).
void run_one_pass(EngineState& st, const TopicHooks& hooks);

void run_command_loop(EngineState& st, const TopicHooks& hooks);
