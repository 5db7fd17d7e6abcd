/*
 * Keeps two marker files in the data folder, each holding the wall-clock time: a running marker
 * while the interface is in front and an alive marker until quit. pollTick, given the poll
 * interval, rewrites each on its own refresh schedule, measured on the injected clock. Leaving the
 * front deletes the running marker, and quit deletes both.
 */
#include "app/life_markers.h"

#include "app/ui_timing.h"
#include "common/marker_file.h"
#include "ui_kit/data_file.h"

#include <QElapsedTimer>
#include <QFile>

qint64 LifeMarkers::steadyClockMs() {
    // The timer starts on the first call, so the values are milliseconds since then and never go
    // backwards when the wall clock changes.
    static const QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

LifeMarkers::LifeMarkers(const QString &dataDir, Clock clock, QObject *parent)
    : QObject(parent),
      m_dataDir(dataDir),
      m_clock(std::move(clock)),
      m_runningRefresh(ui_timing::runningMarkerIntervalMs()),
      m_aliveRefresh(ui_timing::aliveMarkerIntervalMs()) {
    // Both markers are written at once, so they exist before the first tick.
    const qint64 now = m_clock();
    writeRunning();
    m_runningRefresh.start(now);
    writeAlive();
    m_aliveRefresh.start(now);
}

void LifeMarkers::writeRunning() {
    corvid::write_marker_file(dataFile(m_dataDir, corvid::data_folder::kUiRunningMarker).toStdString(),
                              corvid::wall_clock_ms());
}

void LifeMarkers::writeAlive() {
    corvid::write_marker_file(dataFile(m_dataDir, corvid::data_folder::kUiAliveMarker).toStdString(),
                              corvid::wall_clock_ms());
}

void LifeMarkers::deleteMarker(const char *name) { QFile::remove(dataFile(m_dataDir, name)); }

void LifeMarkers::pollTick(int tickMs) {
    const qint64 now = m_clock();
    if (m_runningRefresh.due(now, tickMs)) runningTick();
    if (m_aliveRefresh.due(now, tickMs)) aliveTick();
}

void LifeMarkers::runningTick() {
    if (m_inFront) writeRunning();
}

void LifeMarkers::aliveTick() {
    if (m_alive) writeAlive();
}

void LifeMarkers::enterFront() {
    m_inFront = true;
    writeRunning();
    // The refresh is started only when stopped, so a repeated enterFront keeps its schedule.
    if (!m_runningRefresh.isActive()) m_runningRefresh.start(m_clock());
}

void LifeMarkers::leaveFront() {
    m_inFront = false;
    m_runningRefresh.stop();
    deleteMarker(corvid::data_folder::kUiRunningMarker);
}

void LifeMarkers::awake(bool inFront) {
    if (inFront)
        enterFront();
    else
        leaveFront();
}

void LifeMarkers::quit() {
    leaveFront();
    m_alive = false;
    m_aliveRefresh.stop();
    deleteMarker(corvid::data_folder::kUiAliveMarker);
}
