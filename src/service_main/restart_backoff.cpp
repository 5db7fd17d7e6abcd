/*
 * Computes the wait before a backend is restarted: a base chosen by exit code, doubled once per
 * earlier attempt (at most ten times) up to a cap. Exit 9 with two attempts gives 5000, then
 * 10000, then 20000 ms.
 */
#include "service_main/restart_backoff.h"

#include <algorithm>

namespace corvid::service {

int restart_delay_ms(int exitCode, int attempts) {
    int base = 1000;
    int max = 60000;
    if (exitCode == kExitDatabaseLocked) {
        base = 5000;
    } else if (exitCode == kExitOutOfMemory) {
        base = 30000;
        max = 600000;
    }
    int delay = base;
    for (int i = 0; i < std::min(std::max(attempts, 0), 10); ++i) {
        delay = std::min(delay * 2, max);
        if (delay >= max) break;
    }
    return delay;
}

}  // namespace corvid::service
