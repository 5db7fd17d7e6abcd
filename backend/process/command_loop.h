// The engine loop: one thread runs every command, every ZUVov answer and every
// event. Each pass:
//   1. take the command lines read since the last pass
//   2. run the lines in order ("quit" drops the rest of the pass's lines)
//   3. the login step, 4. the history retry, 5. one paced user request,
//   6. the search time-outs
//   7. wait for one ZUVov object and dispatch it
// The process loop reads standard input on a reader thread (stdin_reader.h),
// which wakes step 7 as soon as a line arrives, and waits in step 7 up to the
// loop's next deadline (receive_wait.h). run_one_pass is the single-threaded
// form: it drains descriptor 0 itself and waits kReceiveTimeoutSeconds (receive_wait.h).
// The loop ends after the pass in which "quit" ran or ZUVov reported its closed
// state. End of input does not end it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "command_frame.h"
#include "command_input.h"

struct EngineState;
struct TopicHooks;

// Reads everything waiting on `fd` and frames it. Returns false at end of input
// or on a read error (reported on standard error).
bool drain_input(int fd, EngineState& st, std::vector<InputLine>& lines);

// Runs the lines of one pass; stops after "quit".
void run_pass_lines(EngineState& st, const TopicHooks& hooks, const std::vector<InputLine>& lines);

// One full pass (reading descriptor 0 and waiting on ZUVov).
void run_one_pass(EngineState& st, const TopicHooks& hooks);

class StdinReader;

// One pass of the process loop: lines from `reader`, a wait up to the next
// deadline (at most `idle_wait_ms`).
void run_reader_pass(EngineState& st, const TopicHooks& hooks, StdinReader& reader, std::int64_t idle_wait_ms);

void run_command_loop(EngineState& st, const TopicHooks& hooks);
