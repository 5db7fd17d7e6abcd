// How long one pass of the engine loop may wait for ZUVov. The wait runs to the
// earliest deadline the loop has (a paced user request, a user request retry,
// the history retry, a search time-out, a call update waiting for its chat) and
// never past `idle_wait_ms`; while a login input waits for its state it keeps
// the loop's classic 0.2 s pace. New command lines end any wait early (see
// stdin_reader.h and loop_wake.h).
#pragma once

#include <cstdint>

struct EngineState;

// The single-threaded pass's wait for ZUVov, and the pace of a waiting login input.
constexpr double kReceiveTimeoutSeconds = 0.2;

// The loop's longest wait with nothing pending: an idle backend wakes at most
// once a second.
constexpr std::int64_t kIdleReceiveWaitMs = 1000;

// Milliseconds to wait at `now_ms`, between 0 and `idle_wait_ms`.
std::int64_t next_receive_wait_ms(const EngineState& st, std::int64_t now_ms, std::int64_t idle_wait_ms);

// kIdleReceiveWaitMs, or WIREHOST_IDLE_WAIT_MS when set to a positive number
// (a test setting, to show that nothing depends on the wait running out).
std::int64_t idle_receive_wait_ms_from_env();
