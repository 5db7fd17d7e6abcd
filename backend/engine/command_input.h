// The command input's state between passes, kept in EngineState; the command loop
// (command_loop.h) reads and frames the lines.
#pragma once

#include <string>

// Standard input between passes: the start of a line not yet ended, and whether
// the loop goes on after this pass.
struct CommandInput {
    bool keep_running = true;
    std::string stdin_pending;
    bool stdin_discarding = false;  // dropping the rest of an overlong line
};

// The loop ends after the pass that runs now ("quit", or ZUVov's closed state); a topic
// asks for it with end_loop_after_this_pass (topic_state.h).
