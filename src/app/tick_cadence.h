#pragma once
// A repeating interval kept on another timer's ticks instead of a timer of its own, so work due
// every few seconds runs in a wake-up the interface has anyway rather than in one of its own.
// The deadlines stay on the interval's grid from the start (start + n * interval), so the
// cadence does not drift; each is met on the tick nearest to it, at most half a tick early.
#include <QtGlobal>

class TickCadence {
public:
    explicit TickCadence(qint64 intervalMs) : m_intervalMs(intervalMs) {}

    // The first deadline one interval from nowMs.
    void start(qint64 nowMs);
    void stop() { m_active = false; }
    bool isActive() const { return m_active; }

    // A tick of a timer that ticks every tickMs: true when the next deadline is at most half a
    // tick away or already past; the deadline then moves on by one interval, or to one interval
    // from now when the ticks fell behind by a whole interval (a busy or stopped thread).
    bool due(qint64 nowMs, qint64 tickMs);

private:
    qint64 m_intervalMs;
    qint64 m_nextMs = 0;
    bool m_active = false;
};
