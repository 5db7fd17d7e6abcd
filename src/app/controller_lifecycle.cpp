// Marker files ("ui_running.txt" while in front, "ui_alive.txt" while the process runs) and
// the application's state signals, the low-memory signal and the quit sequence.
#include "app/controller.h"

#include "ui_kit/data_file.h"

#include "app/ui_timing.h"

#include "common/marker_file.h"

#include <bb/cascades/textcontrols.h>

#include <QDir>
#include <QFile>
#include <QPixmapCache>
#include <QTimer>

#include <unistd.h>

// Stamps the running marker with the current wall-clock milliseconds; while the app is in front
// the timer below rewrites it at each interval, so the stamp stays fresh.
void DuVezudOzoda::writeUiRunningMarker() {
    corvid::write_marker_file(dataFile(m_dataDir, corvid::data_folder::kUiRunningMarker).toStdString(),
                              corvid::wall_clock_ms());
}

void DuVezudOzoda::writeUiAliveMarker() {
    corvid::write_marker_file(dataFile(m_dataDir, corvid::data_folder::kUiAliveMarker).toStdString(),
                              corvid::wall_clock_ms());
}

// Builds the path directly from the data folder; a marker that is already gone is not an error,
// since the result of QFile::remove is ignored.
void DuVezudOzoda::deleteMarker(const QString &name) { QFile::remove(m_dataDir + QLatin1Char('/') + name); }

// A tick that arrives after the app has left the front writes nothing, so a marker just deleted is
// not recreated.
void DuVezudOzoda::onUiRunningMarkerTick() {
    if (m_foreground) writeUiRunningMarker();
}

void DuVezudOzoda::onUiAliveMarkerTick() {
    if (m_alive) writeUiAliveMarker();
}

// The timer is created once and parented to the controller, which deletes it. It is started only
// when inactive, because restarting an active QTimer would push its next timeout back.
void DuVezudOzoda::ensureRunningMarkerTimer() {
    if (!m_runningMarkerTimer) {
        m_runningMarkerTimer = new QTimer(this);
        connect(m_runningMarkerTimer, &QTimer::timeout, this, &DuVezudOzoda::onUiRunningMarkerTick);
    }
    if (!m_runningMarkerTimer->isActive()) m_runningMarkerTimer->start(ui_timing::runningMarkerIntervalMs());
}

void DuVezudOzoda::onAppFullscreen() {
    appendLog(QStringLiteral("app: fullscreen\n"));
    m_foreground = true;
    writeUiRunningMarker();
    ensureRunningMarkerTimer();
    backgroundMode = false;
    if (m_pollTimer) {
        m_pollActivityCountdown = 10;
        // An unset or zero idle interval falls back to 1000 ms. A countdown of 10 makes onPoll use
        // the active interval for the next ten quiet ticks.
        if (m_pollIdleInterval < 1) m_pollIdleInterval = 1000;
        restartPollTimer(m_pollIdleInterval);
    }
    for (const auto &handler : m_foregroundHandlers) handler(true);
}

void DuVezudOzoda::onAppThumbnailed() {
    appendLog(QStringLiteral("app: thumbnailed\n"));
    m_foreground = false;
    if (m_runningMarkerTimer) m_runningMarkerTimer->stop();
    deleteMarker(QLatin1String(corvid::data_folder::kUiRunningMarker));
    for (const auto &handler : m_foregroundHandlers) handler(false);
    // The handlers are told before backgroundMode is set. Polling drops to at least 2500 ms; for
    // example, an idle interval of 1000 gives 2500, and one of 4000 stays 4000.
    backgroundMode = true;
    if (m_pollTimer) {
        m_pollActivityCountdown = 0;
        restartPollTimer(qMax(m_pollIdleInterval, 2500));
    }
}

void DuVezudOzoda::onAppInvisible() {
    appendLog(QStringLiteral("app: invisible\n"));
    // Unlike thumbnailing, this leaves backgroundMode as it is, so onAppAwake can tell which state
    // to return to.
    m_foreground = false;
    if (m_runningMarkerTimer) m_runningMarkerTimer->stop();
    deleteMarker(QLatin1String(corvid::data_folder::kUiRunningMarker));
}

void DuVezudOzoda::onAppAsleep() {
    appendLog(QStringLiteral("app: asleep\n"));
    m_foreground = false;
    if (m_runningMarkerTimer) m_runningMarkerTimer->stop();
    deleteMarker(QLatin1String(corvid::data_folder::kUiRunningMarker));
}

void DuVezudOzoda::onAppAwake() {
    appendLog(QStringLiteral("app: awake\n"));
    // Waking goes back to the front only if the app was not thumbnailed before it slept.
    m_foreground = !backgroundMode;
    if (m_foreground) {
        writeUiRunningMarker();
        ensureRunningMarkerTimer();
    } else {
        if (m_runningMarkerTimer) m_runningMarkerTimer->stop();
        deleteMarker(QLatin1String(corvid::data_folder::kUiRunningMarker));
    }
}

void DuVezudOzoda::onLowMemory(bb::LowMemoryWarningLevel::Type level) {
    for (const auto &handler : m_lowMemoryHandlers) handler();
    QPixmapCache::clear();
    // Clears the in-memory log, and polling drops to 2000 ms until activity comes back. The level
    // line is written after the clear, so it is the first line the open view shows.
    m_logText.clear();
    m_logViewStale = false;
    if (m_logView && m_logView->isVisible()) m_logView->setText(QString());
    if (m_pollTimer) {
        m_pollActivityCountdown = 0;
        restartPollTimer(2000);
    }
    if (m_logView && m_logView->isVisible()) appendLog(QStringLiteral("app: low_memory level=%1\n").arg(int(level)));
}

void DuVezudOzoda::onAppAboutToQuit() {
    appendLog(QStringLiteral("app: aboutToQuit\n"));
    m_foreground = false;
    if (m_runningMarkerTimer) m_runningMarkerTimer->stop();
    deleteMarker(QLatin1String(corvid::data_folder::kUiRunningMarker));
    m_alive = false;
    if (m_aliveMarkerTimer) m_aliveMarkerTimer->stop();
    deleteMarker(QLatin1String(corvid::data_folder::kUiAliveMarker));
    for (const auto &handler : m_foregroundHandlers) handler(false);

    // In service mode the child is left alone. Otherwise it gets "quit", then a terminate, and a
    // kill only if it has not finished within the wait.
    if (!m_serviceMode && m_backend.state() == QProcess::Running) {
        appendLog(QStringLiteral("backend: stopping (ui exit)\n"));
        // Straight to the child, not through sendLine: nothing may hold or refuse it now.
        m_backend.write("quit\n");
        m_backend.waitForBytesWritten(ui_timing::kQuitWriteWaitMs);
        m_backend.terminate();
        if (!m_backend.waitForFinished(ui_timing::kQuitFinishWaitMs)) {
            m_backend.kill();
            m_backend.waitForFinished(ui_timing::kQuitFinishWaitMs);
        }
    }
    if (m_commandSocket >= 0) {
        ::close(m_commandSocket);
        // Reset to -1 so a second quit does not close the descriptor again.
        m_commandSocket = -1;
    }
}
