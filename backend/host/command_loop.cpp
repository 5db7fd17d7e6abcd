/*
 * Runs the engine loop pass by pass on the calling thread. Each pass frames non-blocking standard
 * input into lines, keeping partial ones in CommandInput, and runs them. It then calls each
 * optional topic step hook, and finally waits briefly for one ZUVov object and dispatches it. The
 * loop ends only when keep_running is found false between passes.
 */
#include "command_loop.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "dispatch.h"
#include "engine_state.h"
#include "output_channels.h"
#include "topic_hooks.h"

bool drain_input(int fd, EngineState& st, std::vector<InputLine>& lines) {
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            frame_input(st.input.stdin_pending, st.input.stdin_discarding,
                        std::string_view(buf, static_cast<std::size_t>(n)), lines);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // No data for now: the normal way out on a non-blocking descriptor.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (n < 0) {
            std::fprintf(stderr, "read(stdin) failed: %s\n", std::strerror(errno));
            std::fflush(stderr);
        }
        // n == 0 is end of input; run_one_pass ignores the result, so the loop keeps going.
        return false;
    }
}

void run_pass_lines(EngineState& st, const TopicHooks& hooks, const std::vector<InputLine>& lines) {
    for (const InputLine& line : lines) {
        if (run_command_line(st, hooks, line) == LineResult::Quit) {
            // Dropping the held partial line means input after quit is discarded too.
            st.input.stdin_pending.clear();
            return;
        }
    }
}

void run_one_pass(EngineState& st, const TopicHooks& hooks) {
    std::vector<InputLine> lines;
    drain_input(0, st, lines);
    run_pass_lines(st, hooks, lines);

    if (hooks.login_step) hooks.login_step(st);
    if (hooks.history_retry_step) hooks.history_retry_step(st);
    if (hooks.user_request_step) hooks.user_request_step(st);
    if (hooks.search_timeout_step) hooks.search_timeout_step(st);

    // Before the library is bound, a pass only handles input and steps, without waiting.
    if (st.host.td.td_receive == nullptr) return;
    const char* received = st.host.td.td_receive(kReceiveTimeoutSeconds);
    if (received == nullptr) return;
    // ZUVov reuses its buffer on the next call: copy first.
    const std::string object(received);
    dispatch_td_object(st, hooks, object);
}

void run_command_loop(EngineState& st, const TopicHooks& hooks) {
    st.input.keep_running = true;
    while (st.input.keep_running) run_one_pass(st, hooks);
}
