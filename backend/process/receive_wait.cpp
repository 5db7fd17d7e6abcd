/*
 * Works out how long one engine loop pass may block. It starts from the idle wait and shrinks it
 * to every pending deadline found in the engine state. While a login input is waiting, the wait is
 * also held to the 0.2 s pace. A separate helper reads the idle wait from the environment.
 */
#include "receive_wait.h"

#include <algorithm>
#include <cstdlib>

#include "engine_state.h"

namespace {

constexpr std::int64_t kLoginPaceMs = static_cast<std::int64_t>(kReceiveTimeoutSeconds * 1000);

bool login_input_waiting(const AuthFlow& auth) {
    return auth.params_requested || !auth.pending_phone.empty() || !auth.pending_code.empty() ||
           !auth.pending_password.empty();
}

}  // namespace

std::int64_t next_receive_wait_ms(const EngineState& st, std::int64_t now_ms, std::int64_t idle_wait_ms) {
    std::int64_t wait = std::max<std::int64_t>(idle_wait_ms, 0);
    // A deadline that has already passed clamps to 0 so the loop does not block. With now at 5000,
    // a deadline of 4800 gives 0 and one of 5300 gives at most 300.
    const auto until = [&](std::int64_t deadline_ms) {
        wait = std::min(wait, std::max<std::int64_t>(deadline_ms - now_ms, 0));
    };
    if (login_input_waiting(st.auth)) wait = std::min(wait, kLoginPaceMs);
    if (st.history.retry.deadline_ms != 0) until(st.history.retry.deadline_ms);
    for (const auto& entry : st.search.pending_deadline_ms) until(entry.second);
    for (const UserRetry& r : st.users.retries) until(r.due_ms);
    if (!st.users.request_queue.empty()) until(st.users.next_request_at_ms);
    for (const auto& entry : st.calls.held_for_chat) until(entry.second.deadline_ms);
    return wait;
}

std::int64_t idle_receive_wait_ms_from_env() {
    const char* v = std::getenv("WIREHOST_IDLE_WAIT_MS");
    if (v == nullptr || *v == '\0') return kIdleReceiveWaitMs;
    char* end = nullptr;
    const long long ms = std::strtoll(v, &end, 10);
    // Trailing characters, no digits, or a value of zero or below all fall back to the one-second
    // default, so "500ms" gives 1000.
    if (end == v || *end != '\0' || ms <= 0) return kIdleReceiveWaitMs;
    return static_cast<std::int64_t>(ms);
}
