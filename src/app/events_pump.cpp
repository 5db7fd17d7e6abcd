/*
 * Reads the backend's events file for the interface and hands each parsed line on through
 * eventRead, in file order. The poll timer and the file watch both end in dispatchNewLines, which
 * reads bounded pieces into a line queue and dispatches them in time slices, deferring the rest
 * through readSoon. settleInterval, called at the end of each tick, picks the timer interval from
 * activity and background state; the front, background and low-memory calls set it directly.
 * prepareForBackendStart must run before start so the tail has its path and offset.
 */
#include "app/events_pump.h"

#include "app/ui_log.h"
#include "app/ui_timing.h"
#include "events_watch/events_file_watch.h"
#include "ui_kit/data_file.h"

#include "event_link/event_fields.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace {

// One slice of event dispatch: a poll's usual handful of events fits in one, and a burst
// is cut into slices so the interface draws between them.
constexpr qint64 kEventSliceNs = 4 * 1000 * 1000;
// Ticks at the active interval after the last activity.
constexpr int kActiveTicks = 10;
// The slowest intervals: in the background and after a low-memory warning.
constexpr int kBackgroundActiveMs = 800;
constexpr int kBackgroundIdleMs = 2500;
constexpr int kLowMemoryMs = 2000;

}  // namespace

EventsPump::EventsPump(const QString &dataDir, UiLog &log, QObject *parent)
    : QObject(parent), m_log(log), m_path(dataFile(dataDir, corvid::data_folder::kEventsFile)) {
    m_timer = new QTimer(this);
    // The timeout is relayed as pollDue: the owner does the reading on that signal, and the pump
    // only sets the pace.
    connect(m_timer, &QTimer::timeout, this, &EventsPump::pollDue);
}

void EventsPump::prepareForBackendStart(bool mayEmptyFile) {
    m_tail.setPath(m_path.toStdString());
    if (mayEmptyFile) emptyOversizedFile();
    if (!m_offsetInitialised) {
        m_tail.skipToEnd();
        m_offsetInitialised = true;
    } else {
        m_tail.lowerOffsetToSize();
    }
}

void EventsPump::emptyOversizedFile() {
    QFileInfo info(m_path);
    if (!info.exists() || info.size() <= kTrimBytes) return;
    // Only an offset set by an earlier start makes unread lines worth dispatching; on the first
    // start the old content would be skipped anyway.
    if (m_offsetInitialised) dispatchNewLines();
    QFile file(m_path);
    if (file.open(QIODevice::ReadWrite) && file.resize(0)) {
        m_log.append(QStringLiteral("ui: events file emptied before backend start (%1 bytes)").arg(info.size()));
        // If opening or resizing fails, nothing is logged and the offset stays where it was.
        m_tail.skipToEnd();
    }
}

void EventsPump::start() {
    restartTimer(m_currentInterval);
    if (!m_watch) {
        m_watch = new EventsFileWatch(this);
        connect(m_watch, &EventsFileWatch::changed, this, &EventsPump::readSoon);
    }
    if (!m_watch->watch(m_path)) {
        // The flag is static, so the missing-watch note is logged once per process even if start
        // runs again.
        static bool logged = false;
        if (!logged) m_log.append(QStringLiteral("[event] no file watch, the events file is read on the poll only"));
        logged = true;
    }
}

bool EventsPump::fileWatched() const { return m_watch && m_watch->watching(); }

void EventsPump::handleLine(const std::string &raw) {
    corvid::EventLineFault fault = corvid::EventLineFault::None;
    const std::optional<QVariantMap> event = corvid::parseEventLine(QByteArray::fromStdString(raw), &fault);
    if (event) {
        emit eventRead(*event);
        return;
    }
    // A line that yields no event for any other fault is dropped without a log entry.
    if (fault == corvid::EventLineFault::BrokenJson) m_log.append(QStringLiteral("[event] json parse error"));
}

bool EventsPump::dispatchNewLines() {
    if (m_tail.path().empty()) return false;
    if (m_dispatching) {
        // A handler runs an event loop: the outer dispatch goes on with the order kept.
        readSoon();
        return false;
    }
    m_dispatching = true;
    bool activity = false;
    QElapsedTimer slice;
    slice.start();
    int dispatched = 0;
    bool moreInFile = true;
    for (;;) {
        if (m_lineQueue.empty()) {
            if (!moreInFile) break;
            // Read in bounded pieces, each handled before the next is read.
            const corvid::EventsTail::Result read = m_tail.readNewLines();
            if (!read.opened || read.bytesRead == 0) break;
            // Activity counts only bytes read in this call; lines left queued by an earlier slice
            // are dispatched without setting it.
            activity = true;
            if (read.restarted) m_log.append(QStringLiteral("[event] events file restarted, reading from the top"));
            if (read.droppedLongLines > 0)
                m_log.append(QStringLiteral("[event] over-long line dropped count=%1").arg(read.droppedLongLines));
            for (const std::string &raw : read.lines) m_lineQueue.push_back(raw);
            moreInFile = read.more;
            continue;
        }
        // At least one line goes out per call. After that, a 4 ms slice ends the loop: if three
        // lines took 5 ms, the fourth waits for the queued read.
        if (dispatched > 0 && slice.nsecsElapsed() >= kEventSliceNs) {
            readSoon();  // the rest after the interface has drawn
            break;
        }
        const std::string raw = std::move(m_lineQueue.front());
        m_lineQueue.pop_front();
        handleLine(raw);
        ++dispatched;
    }
    m_dispatching = false;
    return activity;
}

void EventsPump::readSoon() {
    // Changes that come while a read is queued are folded into it.
    if (m_readQueued) return;
    m_readQueued = true;
    // A zero-delay single shot runs on a later event-loop pass, after the interface has had a
    // chance to draw.
    QTimer::singleShot(0, this, [this] {
        m_readQueued = false;
        dispatchNewLines();
    });
}

void EventsPump::settleInterval(bool activity, bool background) {
    int active = kActiveIntervalMs;
    int idle = kIdleIntervalMs;
    if (background) {
        active = qMax(active, kBackgroundActiveMs);
        idle = qMax(idle, kBackgroundIdleMs);
    }
    int wanted;
    if (activity) {
        m_activityCountdown = kActiveTicks;
        wanted = active;
    } else {
        if (m_activityCountdown > 0) --m_activityCountdown;
        // After a tick with activity the countdown is 10, and each quiet tick lowers it. Nine
        // quiet ticks stay active, and the tenth, which brings it to zero, returns to idle. In the
        // background these intervals are 800 and 2500 ms.
        wanted = m_activityCountdown > 0 ? active : idle;
    }
    // Restarting only on a change keeps the timer's phase while the interval stays the same.
    if (wanted != m_currentInterval) restartTimer(wanted);
}

void EventsPump::keepActive() { m_activityCountdown = kActiveTicks; }

void EventsPump::cameToFront() {
    m_activityCountdown = kActiveTicks;
    // The timer restarts at the idle 1000 ms. The next settleInterval finds the countdown above
    // zero and switches to the active interval.
    restartTimer(kIdleIntervalMs);
}

void EventsPump::wentToBackground() {
    m_activityCountdown = 0;
    restartTimer(qMax(kIdleIntervalMs, kBackgroundIdleMs));
}

void EventsPump::slowForLowMemory() {
    m_activityCountdown = 0;
    restartTimer(kLowMemoryMs);
}

int EventsPump::tickInterval() const { return m_timer->interval(); }

void EventsPump::restartTimer(int interval) {
    // m_currentInterval keeps the nominal value that settleInterval compares against; a positive
    // test interval only changes what the timer really ticks at.
    m_currentInterval = interval;
    const int testInterval = ui_timing::testPollIntervalMs();
    m_timer->start(testInterval > 0 ? testInterval : interval);
}
