#include "support/wait_until.h"

#include <chrono>
#include <thread>

bool wait_until(const std::function<bool()>& ready, int bound_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
    for (;;) {
        if (ready()) return true;
        if (std::chrono::steady_clock::now() > deadline) return ready();
        // Short enough to keep the wait close to the moment the condition comes true, long
        // enough that polling files and /proc does not load the machine.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
