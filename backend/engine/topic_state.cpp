#include "topic_state.h"

// Only the host's files open its parts of the engine state.
template <>
struct WriteKey<CommandInput> {};

void end_loop_after_this_pass(EngineView asking) {
    TopicState<CommandInput>(asking, WriteKey<CommandInput>{}).input.keep_running = false;
}
