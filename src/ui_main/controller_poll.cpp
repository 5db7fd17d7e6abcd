// The poll tick: what the local backend wrote to its standard output and error, and the new
// lines of the events file, each parsed and handed to the event dispatcher in file order.
#include "controller.h"

#include <bb/cascades/textcontrols.h>
#include <bb/data/JsonDataAccess>

#include <QTimer>

// Skipped in service mode or while the backend process isn't running. Each stream's new bytes are
// decoded as UTF-8 and handed to handleChannelOutput with that stream's own buffer. Any non-empty
// read marks the tick as active.
void DuVezudOzoda::drainChildOutput(bool *activity) {
    if (m_serviceMode || m_backend.state() != QProcess::Running) return;
    const QByteArray out = m_backend.readAllStandardOutput();
    if (!out.isEmpty()) {
        handleChannelOutput(m_stdoutBuffer, QString::fromUtf8(out));
        *activity = true;
    }
    const QByteArray err = m_backend.readAllStandardError();
    if (!err.isEmpty()) {
        handleChannelOutput(m_stderrBuffer, QString::fromUtf8(err));
        *activity = true;
    }
}

void DuVezudOzoda::dispatchEventsFile(bool *activity) {
    // Nothing is dispatched until an events path is set.
    if (m_eventsTail.path().empty()) return;
    // Read in bounded pieces, each handled before the next is read.
    bb::data::JsonDataAccess json;
    corvid::EventsTail::Result read;
    // The loop runs while the reader reports more. A read that could not open the file, or that
    // brought no bytes, ends the whole dispatch.
    do {
        read = m_eventsTail.readNewLines();
        if (!read.opened || read.bytesRead == 0) return;
        *activity = true;
        if (read.restarted) appendLog(QStringLiteral("[event] events file restarted, reading from the top\n"));
        if (read.droppedLongLines > 0)
            appendLog(QStringLiteral("[event] over-long line dropped count=%1\n").arg(read.droppedLongLines));
        for (const std::string &raw : read.lines) {
            // Trimming drops a trailing CR of CRLF lines and surrounding spaces, so a line of only
            // whitespace is skipped.
            const QByteArray bytes = QByteArray::fromStdString(raw).trimmed();
            if (bytes.isEmpty()) continue;
            const QVariant value = json.loadFromBuffer(bytes);
            // One bad line is logged and skipped without stopping the rest. JSON that is valid but
            // not an object is skipped without a log.
            if (json.hasError()) {
                appendLog(QStringLiteral("[event] json parse error\n"));
                continue;
            }
            if (static_cast<QMetaType::Type>(value.type()) != QMetaType::QVariantMap) continue;
            handleEventMap(value.toMap());
        }
    } while (read.more);
}

void DuVezudOzoda::onPoll() {
    bool activity = false;
    drainChildOutput(&activity);
    dispatchEventsFile(&activity);
    // The log view is tailed only while it is visible, and new log text also counts as activity.
    if (m_logView && m_logView->isVisible() && tailZuvovLog()) activity = true;

    int active = m_pollActiveInterval;
    int idle = m_pollIdleInterval;
    // In background mode both intervals get a floor. For example, active 200 and idle 1000 become
    // 800 and 2500, while larger settings stay as they are.
    if (backgroundMode) {
        active = qMax(active, 800);
        idle = qMax(idle, 2500);
    }
    int wanted;
    // A tick with activity sets the countdown to 10, and each quiet tick lowers it. After the last
    // active tick, nine quiet ticks keep the active interval and the tenth switches to idle.
    if (activity) {
        m_pollActivityCountdown = 10;
        wanted = active;
    } else {
        if (m_pollActivityCountdown > 0) --m_pollActivityCountdown;
        wanted = m_pollActivityCountdown > 0 ? active : idle;
    }
    // The timer is restarted only when the wanted interval differs, so steady ticks don't reset
    // its phase.
    if (wanted != m_pollCurrentInterval) restartPollTimer(wanted);
}

void DuVezudOzoda::restartPollTimer(int interval) {
    // The interval is recorded even when there is no timer, so the next tick compares against it.
    m_pollCurrentInterval = interval;
    if (m_pollTimer) m_pollTimer->start(interval);
}
