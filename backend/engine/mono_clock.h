// The engine's clock for time-outs, retries and pacing.
#pragma once

#include <cstdint>

// Monotonic milliseconds; 0 when the clock cannot be read.
std::int64_t mono_ms();
