#include "app/life_markers.h"

#include "app/ui_timing.h"
#include "common/marker_file.h"
#include "ui_kit/data_file.h"

#include <QFile>
#include <QTimer>

LifeMarkers::LifeMarkers(const QString &dataDir, QObject *parent) : QObject(parent), m_dataDir(dataDir) {
    writeRunning();
    m_runningTimer = new QTimer(this);
    connect(m_runningTimer, &QTimer::timeout, this, &LifeMarkers::runningTick);
    m_runningTimer->start(ui_timing::runningMarkerIntervalMs());
    writeAlive();
    m_aliveTimer = new QTimer(this);
    connect(m_aliveTimer, &QTimer::timeout, this, &LifeMarkers::aliveTick);
    m_aliveTimer->start(ui_timing::aliveMarkerIntervalMs());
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

void LifeMarkers::runningTick() {
    if (m_inFront) writeRunning();
}

void LifeMarkers::aliveTick() {
    if (m_alive) writeAlive();
}

void LifeMarkers::enterFront() {
    m_inFront = true;
    writeRunning();
    if (!m_runningTimer->isActive()) m_runningTimer->start(ui_timing::runningMarkerIntervalMs());
}

void LifeMarkers::leaveFront() {
    m_inFront = false;
    m_runningTimer->stop();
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
    m_aliveTimer->stop();
    deleteMarker(corvid::data_folder::kUiAliveMarker);
}
