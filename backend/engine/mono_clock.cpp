/*
 * Folds seconds and nanoseconds into whole milliseconds, e.g. 5 s and 250,999,999 ns give 5250.
 */
#include "mono_clock.h"

#include <ctime>

std::int64_t mono_ms() {
    struct timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return 0;
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}
