/*
 * The next deadline moves forward by whole intervals and is tested on the caller's ticks with half
 * a tick of slack.
 */
#include "app/tick_cadence.h"

void TickCadence::start(qint64 nowMs) {
    m_nextMs = nowMs + m_intervalMs;
    m_active = true;
}

bool TickCadence::due(qint64 nowMs, qint64 tickMs) {
    if (!m_active || nowMs + tickMs / 2 < m_nextMs) return false;
    m_nextMs += m_intervalMs;
    if (m_nextMs <= nowMs) m_nextMs = nowMs + m_intervalMs;
    return true;
}
