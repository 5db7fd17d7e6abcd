// The video-note ring: its steps for a box, the player's status interval that moves it about
// one step per report, and the step a position shows.
#include "voice_video/video_note_ring.h"

#include <gtest/gtest.h>

TEST(VideoNoteRing, StepsAndIntervalsFollowTheBox) {
    const struct {
        float w, h;
        int32_t steps;
        uint32_t durationMs, interval;
    } cases[] = {
        {240, 240, 732, 8000, 16},                        // 11 ms a step, raised to 16
        {240, 240, 732, 60000, 80},                       // 82 ms a step, lowered to 80
        {240, 240, 732, 40000, 55},                       // 54.6 rounded up
        {40, 40, 107, 0, 80},                             // no duration yet
        {7, 7, 3, 3000, 80},                              // no wider than its ring: 3 steps
        {8, 8, 6, 3000, 80},        {0, 0, 0, 8000, 80},  // no size: no steps
        {240, 300, 732, 8000, 16},                        // the smaller side
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_EQ(video_note_ring_steps(c.w, c.h), c.steps);
        EXPECT_EQ(video_note_status_interval(c.durationMs, c.steps), c.interval);
    }
}

TEST(VideoNoteRing, PositionGivesItsStep) {
    EXPECT_EQ(video_note_ring_step(0, 8000, 732), 0);
    EXPECT_EQ(video_note_ring_step(4000, 8000, 732), 366);
    EXPECT_EQ(video_note_ring_step(9000, 8000, 732), 732);  // past the end: the last step
    EXPECT_EQ(video_note_ring_step(100, 0, 732), -1);
    EXPECT_EQ(video_note_ring_step(100, 8000, 0), -1);
}
