/*
 * Doubles a 2000 ms wait for each failure after the first, capped at 60000: three failures give
 * 8000.
 */
#include "chats/chat_load_retry.h"

namespace {

constexpr int kFirstRetryMs = 2000;
constexpr int kLongestRetryMs = 60000;

}  // namespace

int chatListRetryDelayMs(int failuresInARow) {
    int delay = kFirstRetryMs;
    for (int i = 1; i < failuresInARow && delay < kLongestRetryMs; ++i) delay *= 2;
    return delay < kLongestRetryMs ? delay : kLongestRetryMs;
}
