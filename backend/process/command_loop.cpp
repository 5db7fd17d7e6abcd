/*
 * Runs the engine loop one pass at a time. Each pass retries held event lines, takes framed
 * command lines (read from descriptor 0 directly, or handed over by a reader thread), runs them in
 * order, runs the per-pass steps, then waits once for a ZUVov object and dispatches it. The
 * partial line and the keep_running flag live in the state's input members and carry across
 * passes; run_command_loop repeats reader passes until a command clears that flag.
 */
#include "command_loop.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "dispatch.h"
#include "engine_state.h"
#include "loop_wake.h"
#include "mono_clock.h"
#include "receive_wait.h"
#include "stdin_reader.h"
#include "output_channels.h"
#include "topic_hooks.h"

// Keeps reading until the descriptor reports EAGAIN, so that one pass frames every byte already
// waiting; only then does it return true. A read of 0 (end of input) or any other error returns
// false, but lines framed before that stay in `lines`.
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
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (n < 0) {
            std::fprintf(stderr, "read(stdin) failed: %s\n", std::strerror(errno));
            std::fflush(stderr);
        }
        return false;
    }
}

void run_pass_lines(EngineState& st, const TopicHooks& hooks, const std::vector<InputLine>& lines) {
    for (const InputLine& line : lines) {
        // Lines after "quit" in the same batch are not run, and the held partial line is dropped
        // so that no later pass can complete it.
        if (run_command_line(st, hooks, line) == LineResult::Quit) {
            st.input.stdin_pending.clear();
            return;
        }
    }
}

namespace {

void run_pass_steps(EngineState& st, const TopicHooks& hooks) {
    // Every step is optional and is skipped when its topic registered no hook; the order stays
    // fixed.
    if (hooks.login_step) hooks.login_step(st);
    if (hooks.history_retry_step) hooks.history_retry_step(st);
    if (hooks.user_request_step) hooks.user_request_step(st);
    if (hooks.search_timeout_step) hooks.search_timeout_step(st);
    if (hooks.call_chat_wait_step) hooks.call_chat_wait_step(st);
}

void receive_and_dispatch(EngineState& st, const TopicHooks& hooks, double timeout_seconds) {
    if (st.host.td.td_receive == nullptr) return;
    const char* received = st.host.td.td_receive(timeout_seconds);
    if (received == nullptr) return;
    // ZUVov reuses its buffer on the next call: copy first.
    const std::string object(received);
    if (is_loop_wake_answer(object)) return;  // it only ended the wait
    dispatch_td_object(st, hooks, object);
}

}  // namespace

void run_one_pass(EngineState& st, const TopicHooks& hooks) {
    retry_held_event_lines();
    std::vector<InputLine> lines;
    drain_input(0, st, lines);
    run_pass_lines(st, hooks, lines);
    run_pass_steps(st, hooks);
    receive_and_dispatch(st, hooks, kReceiveTimeoutSeconds);
}

void run_reader_pass(EngineState& st, const TopicHooks& hooks, StdinReader& reader, std::int64_t idle_wait_ms) {
    retry_held_event_lines();
    std::vector<InputLine> lines;
    reader.take(lines);
    run_pass_lines(st, hooks, lines);
    run_pass_steps(st, hooks);
    std::int64_t wait_ms = next_receive_wait_ms(st, mono_ms(), idle_wait_ms);
    // The last pass after "quit" takes one more object with the classic wait, no longer.
    if (!st.input.keep_running) wait_ms = std::min<std::int64_t>(wait_ms, kReceiveTimeoutSeconds * 1000);
    // td_receive takes seconds, so 250 ms becomes a wait of 0.25 s.
    receive_and_dispatch(st, hooks, static_cast<double>(wait_ms) / 1000.0);
}

void run_command_loop(EngineState& st, const TopicHooks& hooks) {
    st.input.keep_running = true;
    const std::int64_t idle_wait_ms = idle_receive_wait_ms_from_env();
    // The reader thread only hands the request text to ZUVov; the binding and the
    // client id are fixed before the loop starts.
    const auto td_send = st.host.td.td_send;
    const int client_id = st.host.td_client_id;
    const std::string wake_request = loop_wake_request();
    // The callback runs on the reader thread each time it hands over a line. Sending the wake
    // request ends a td_receive that is still waiting, and receive_and_dispatch then discards the
    // answer. Everything it needs is captured by value, so it never touches `st` from that thread.
    StdinReader reader(0, [td_send, client_id, wake_request] {
        if (td_send != nullptr) td_send(client_id, wake_request.c_str());
    });
    while (st.input.keep_running) run_reader_pass(st, hooks, reader, idle_wait_ms);
}
