#pragma once
// The progress ring of a playing video note: how many steps it has for a box of a given size,
// and how often the player reports its position so that each report moves it by about one step.
#include <cstdint>

// Steps of the ring around a w x h box (0 when the box has no size yet: nothing changes).
int32_t video_note_ring_steps(float w, float h);
// The player's status interval for a clip of durationMs over `steps` ring steps: 80 ms
// without a duration or steps, else the duration per step rounded up, within 16 to 80 ms.
uint32_t video_note_status_interval(uint32_t durationMs, int32_t steps);
// The ring step a position report shows, 0..steps; -1 without a duration or steps.
int32_t video_note_ring_step(uint32_t positionMs, uint32_t durationMs, int32_t steps);
