#pragma once
// How long the service waits before it starts a backend again after one ended.
#include <cstdint>

namespace corvid::service {

constexpr int kExitDatabaseLocked = 9;
constexpr int kExitOutOfMemory = 42;
constexpr int64_t kRestartResetUptimeMs = 30000;  // a backend that ran longer starts the count anew

// Wait in design milliseconds after a backend ended with exitCode, the attempts before it
// counted: base 1000 ms (5000 for a locked database, 30000 after running out of memory),
// doubled once per earlier attempt (at most ten times), capped at 60000 ms (600000 after
// running out of memory).
int restart_delay_ms(int exitCode, int attempts);

}  // namespace corvid::service
