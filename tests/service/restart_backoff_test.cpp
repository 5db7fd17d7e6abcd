/*
 * Checks restart_delay_ms against a table of exit codes and attempt counts, including negative and
 * very large counts.
 */
#include "service_main/restart_backoff.h"

#include <gtest/gtest.h>

using corvid::service::restart_delay_ms;

namespace {

// Code 9 doubles from 5000 to a 60000 cap and 42 from 30000 to 600000; any other code goes from
// 1000 to 60000, and negative attempts give the first step.
TEST(RestartBackoff, WaitsByExitCodeAndAttempt) {
    struct Case {
        int code;
        int attempts;
        int delay;
    } cases[] = {
        {9, 0, 5000},    {9, 1, 10000},    {9, 2, 20000},  {9, 3, 40000},   {9, 4, 60000},
        {9, 50, 60000},  {42, 0, 30000},   {42, 1, 60000}, {42, 3, 240000}, {42, 4, 480000},
        {42, 5, 600000}, {42, 10, 600000}, {1, 0, 1000},   {1, 1, 2000},    {1, 5, 32000},
        {1, 6, 60000},   {0, 0, 1000},     {137, 2, 4000}, {1, -3, 1000},   {1, 1000, 60000},
    };
    for (const auto &c : cases) EXPECT_EQ(restart_delay_ms(c.code, c.attempts), c.delay) << c.code << "/" << c.attempts;
}

}  // namespace
