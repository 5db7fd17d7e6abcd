#pragma once
// The interface's marker files, which corvid-service reads to know about it: "ui_running.txt"
// while the interface is in front and "ui_alive.txt" while the process runs. Each holds the
// time it was written and is rewritten every 5 s and 15 s while its state holds, so a marker
// left by a process that died goes stale; leaving the state deletes it.
//
// The rewrites ride on the events poll's ticks (pollTick) instead of timers of their own: an
// idle interface then wakes once a second for the poll and the markers together, not once
// more for each marker. Each is written on the tick nearest its time.
#include "app/tick_cadence.h"

#include <QObject>
#include <QString>

#include <functional>

class LifeMarkers : public QObject {
    Q_OBJECT
public:
    // Milliseconds on a clock that only goes forward.
    using Clock = std::function<qint64()>;
    static qint64 steadyClockMs();

    // Writes both markers and starts their refresh: a process starts in front and alive.
    explicit LifeMarkers(const QString &dataDir, Clock clock = steadyClockMs, QObject *parent = nullptr);

    // Full screen: in front again.
    void enterFront();
    // Thumbnail, invisible, asleep: no longer in front.
    void leaveFront();
    // Awake again: in front unless the interface was a thumbnail when it fell asleep.
    void awake(bool inFront);
    // The process ends: neither in front nor alive.
    void quit();

    // A tick of the events poll, which ticks every tickMs: rewrites the markers that are due.
    void pollTick(int tickMs);
    // A marker's refresh: rewritten while its state holds.
    void runningTick();
    void aliveTick();

    bool inFront() const { return m_inFront; }
    bool alive() const { return m_alive; }

private:
    void writeRunning();
    void writeAlive();
    void deleteMarker(const char *name);

    QString m_dataDir;
    Clock m_clock;
    bool m_inFront = true;
    bool m_alive = true;
    TickCadence m_runningRefresh;
    TickCadence m_aliveRefresh;
};
