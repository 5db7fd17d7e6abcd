#pragma once
// The interface's marker files, which corvid-service reads to know about it: "ui_running.txt"
// while the interface is in front and "ui_alive.txt" while the process runs. Each holds the
// time it was written and is rewritten on its own timer while its state holds, so a marker
// left by a process that died goes stale; leaving the state deletes it.
#include <QObject>
#include <QString>

class QTimer;

class LifeMarkers : public QObject {
    Q_OBJECT
public:
    // Writes both markers and starts their refresh: a process starts in front and alive.
    explicit LifeMarkers(const QString &dataDir, QObject *parent = nullptr);

    // Full screen: in front again.
    void enterFront();
    // Thumbnail, invisible, asleep: no longer in front.
    void leaveFront();
    // Awake again: in front unless the interface was a thumbnail when it fell asleep.
    void awake(bool inFront);
    // The process ends: neither in front nor alive.
    void quit();

    // The timers' ticks.
    void runningTick();
    void aliveTick();

    bool inFront() const { return m_inFront; }
    bool alive() const { return m_alive; }

private:
    void writeRunning();
    void writeAlive();
    void deleteMarker(const char *name);

    QString m_dataDir;
    bool m_inFront = true;
    bool m_alive = true;
    QTimer *m_runningTimer = nullptr;
    QTimer *m_aliveTimer = nullptr;
};
