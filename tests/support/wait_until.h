// Waiting for something another process or thread does on its own schedule.
#pragma once

#include <functional>

// A bound against a hung process, never a timing expectation: generous enough for a loaded
// machine and the sanitizer build, which is several times slower than the normal one.
constexpr int kPatienceMs = 30000;

// Checks `ready` until it holds (true) or `bound_ms` has passed (false); `ready` is checked
// once more after the bound, so a condition met just then still counts.
bool wait_until(const std::function<bool()>& ready, int bound_ms = kPatienceMs);
