/*
 * Checks `ready`, then runs this thread's pending events for up to 10 ms at a time, until the
 * bound passes.
 */
#include "support/pump_until.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

bool pump_until(const std::function<bool()>& ready, int bound_ms) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (ready()) return true;
        // One more check, so a condition met during the last slice still counts.
        if (clock.elapsed() > bound_ms) return ready();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}
