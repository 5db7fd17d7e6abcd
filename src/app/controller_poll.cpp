// The poll tick: what the local backend wrote to its standard output and error, and the new
// lines of the events file, each parsed and handed to the event dispatcher in file order.
// Beside the tick, a watch on the events file reads it as soon as it changes; both go
// through the same reader, so what is read and its order do not depend on who woke it.
#include "app/controller.h"
#include "events_watch/events_file_watch.h"
#include "app/ui_timing.h"

#include <bb/cascades/textcontrols.h>
#include <bb/data/JsonDataAccess>

#include <QElapsedTimer>
#include <QTimer>

namespace {

// One slice of event dispatch: a poll's usual handful of events fits in one, and a burst
// is cut into slices so the interface draws between them.
constexpr qint64 kEventSliceNs = 4 * 1000 * 1000;

}  // namespace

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

void DuVezudOzoda::handleEventLine(const std::string &raw) {
    const QByteArray bytes = QByteArray::fromStdString(raw).trimmed();
    if (bytes.isEmpty()) return;
    bb::data::JsonDataAccess json;
    const QVariant value = json.loadFromBuffer(bytes);
    if (json.hasError()) {
        appendLog(QStringLiteral("[event] json parse error\n"));
        return;
    }
    if (static_cast<QMetaType::Type>(value.type()) != QMetaType::QVariantMap) return;
    handleEventMap(value.toMap());
}

void DuVezudOzoda::dispatchEventsFile(bool *activity) {
    if (m_eventsTail.path().empty()) return;
    if (m_dispatchingEvents) {
        // A handler runs an event loop: the outer dispatch goes on with the order kept.
        readEventsSoon();
        return;
    }
    m_dispatchingEvents = true;
    QElapsedTimer slice;
    slice.start();
    int dispatched = 0;
    bool moreInFile = true;
    for (;;) {
        if (m_eventLineQueue.empty()) {
            if (!moreInFile) break;
            // Read in bounded pieces, each handled before the next is read.
            const corvid::EventsTail::Result read = m_eventsTail.readNewLines();
            if (!read.opened || read.bytesRead == 0) break;
            *activity = true;
            if (read.restarted) appendLog(QStringLiteral("[event] events file restarted, reading from the top\n"));
            if (read.droppedLongLines > 0)
                appendLog(QStringLiteral("[event] over-long line dropped count=%1\n").arg(read.droppedLongLines));
            for (const std::string &raw : read.lines) m_eventLineQueue.push_back(raw);
            moreInFile = read.more;
            continue;
        }
        if (dispatched > 0 && slice.nsecsElapsed() >= kEventSliceNs) {
            readEventsSoon();  // the rest after the interface has drawn
            break;
        }
        const std::string raw = std::move(m_eventLineQueue.front());
        m_eventLineQueue.pop_front();
        handleEventLine(raw);
        ++dispatched;
    }
    m_dispatchingEvents = false;
}

void DuVezudOzoda::startEventsWatch() {
    if (!m_eventsWatch) {
        m_eventsWatch = new EventsFileWatch(this);
        connect(m_eventsWatch, &EventsFileWatch::changed, this, &DuVezudOzoda::readEventsSoon);
    }
    if (m_eventsPath.isEmpty()) return;
    if (!m_eventsWatch->watch(m_eventsPath)) {
        static bool logged = false;
        if (!logged) appendLog(QStringLiteral("[event] no file watch, the events file is read on the poll only\n"));
        logged = true;
    }
}

bool DuVezudOzoda::eventsFileWatched() const { return m_eventsWatch && m_eventsWatch->watching(); }

void DuVezudOzoda::readEventsSoon() {
    // Changes that come while a read is queued are folded into it.
    if (m_eventsReadQueued) return;
    m_eventsReadQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_eventsReadQueued = false;
        bool activity = false;
        dispatchEventsFile(&activity);
    });
}

void DuVezudOzoda::onPoll() {
    bool activity = false;
    drainChildOutput(&activity);
    dispatchEventsFile(&activity);
    if (m_logView && m_logView->isVisible() && tailZuvovLog()) activity = true;

    int active = m_pollActiveInterval;
    int idle = m_pollIdleInterval;
    if (backgroundMode) {
        active = qMax(active, 800);
        idle = qMax(idle, 2500);
    }
    int wanted;
    if (activity) {
        m_pollActivityCountdown = 10;
        wanted = active;
    } else {
        if (m_pollActivityCountdown > 0) --m_pollActivityCountdown;
        wanted = m_pollActivityCountdown > 0 ? active : idle;
    }
    if (wanted != m_pollCurrentInterval) restartPollTimer(wanted);
}

void DuVezudOzoda::restartPollTimer(int interval) {
    m_pollCurrentInterval = interval;
    const int testInterval = ui_timing::testPollIntervalMs();
    if (m_pollTimer) m_pollTimer->start(testInterval > 0 ? testInterval : interval);
}
