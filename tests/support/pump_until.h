// Waiting inside a Qt test for something that happens through the test's own event loop
// (timers, sockets and signals of objects living on this thread).
#pragma once

#include <functional>

#include "support/wait_until.h"

// Runs this thread's event loop until `ready` holds (true) or `bound_ms` has passed (false).
bool pump_until(const std::function<bool()>& ready, int bound_ms = kPatienceMs);
