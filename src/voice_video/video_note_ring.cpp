/*
 * Turns a box size into ring steps, and a clip's duration and position into a player status
 * interval and a ring step, each rounded to whole numbers and clamped to its range.
 */
#include "voice_video/video_note_ring.h"

#include <algorithm>

namespace {
constexpr double kPi = 3.14159265358979323846;
}

int32_t video_note_ring_steps(float w, float h) {
    const int d = int(std::min(w, h) + 0.5f);
    if (d <= 0) return 0;
    // For example, a 100 px box gives a thickness of 3, clamped up to 6, so (100 - 6) × π rounds
    // to 295 steps; a 10000 ms clip then reports every 34 ms.
    const int thickness = std::clamp((3 * d + 50) / 100, 6, 18);
    if (d - thickness <= 1) return 3;
    return std::max(1, int((d - thickness) * kPi + 0.5));
}

uint32_t video_note_status_interval(uint32_t durationMs, int32_t steps) {
    if (durationMs == 0 || steps < 1) return 80;
    const uint32_t perStep = (durationMs + uint32_t(steps) - 1) / uint32_t(steps);
    return std::clamp<uint32_t>(perStep, 16, 80);
}

int32_t video_note_ring_step(uint32_t positionMs, uint32_t durationMs, int32_t steps) {
    if (durationMs == 0 || steps < 1) return -1;
    const double p = std::min(positionMs, durationMs);
    return std::clamp(int32_t(p / durationMs * steps + 0.5), 0, steps);
}
