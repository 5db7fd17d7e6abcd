#pragma once
// The interface's reader of the backend's events file ("backend_events.jsonl"): the poll
// timer with its intervals (active for ten ticks after any activity, idle otherwise, slower
// in the background and on low memory), a watch that reads the file as soon as it changes,
// bounded reads, and the dispatch of the lines in file order, each parsed and handed on by
// eventRead. A burst is dispatched in slices with drawing between them; a handler that runs
// an event loop cannot start a second dispatch inside the first. Both wake-ups go through the
// same reader, so what is read and its order do not depend on who woke it.
#include "common/events_tail.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <deque>
#include <string>

class EventsFileWatch;
class QTimer;
class UiLog;

class EventsPump : public QObject {
    Q_OBJECT
public:
    EventsPump(const QString &dataDir, UiLog &log, QObject *parent = nullptr);

    QString path() const { return m_path; }

    // Before each backend start. The first start reads on from the file's present end (what an
    // earlier run left is not this run's); a later one keeps its place unless the file became
    // shorter. A local backend appends to the file and nothing else shortens it: with
    // mayEmptyFile (a local start, no child running) a file over kTrimBytes is first read to
    // its end, so nothing unread is lost, and then emptied.
    void prepareForBackendStart(bool mayEmptyFile);
    // Starts the poll timer and the watch (after the first backend start).
    void start();

    // Reads and dispatches what the file gained; true when anything was read.
    bool dispatchNewLines();
    // The end of a poll tick: the next interval from the tick's activity.
    void settleInterval(bool activity, bool background);
    // Ten ticks at the active interval from now.
    void keepActive();
    // The application's state: back in front, to the background, low memory.
    void cameToFront();
    void wentToBackground();
    void slowForLowMemory();

    int currentInterval() const { return m_currentInterval; }
    // The interval the poll timer really ticks at (a test may have set its own).
    int tickInterval() const;
    int activityCountdown() const { return m_activityCountdown; }
    // Whether the file is watched (false: the poll timer alone reads it).
    bool fileWatched() const;

    static constexpr qint64 kTrimBytes = 16 * 1024 * 1024;

signals:
    // The poll timer's tick; the controller reads the backend's output and this file.
    void pollDue();
    // One event of the file, in file order.
    void eventRead(const QVariantMap &event);

private:
    static constexpr int kIdleIntervalMs = 1000;
    static constexpr int kActiveIntervalMs = 200;

    void emptyOversizedFile();
    void handleLine(const std::string &raw);
    void readSoon();
    void restartTimer(int interval);

    UiLog &m_log;
    QString m_path;
    // The interface handles every event, the service only a few short ones: each keeps its own
    // line limit.
    corvid::EventsTail m_tail{std::string(), 4u << 20};
    bool m_offsetInitialised = false;

    QTimer *m_timer = nullptr;
    int m_currentInterval = kIdleIntervalMs;
    int m_activityCountdown = 0;

    // The watch, a read already queued (further changes fold into it), the lines read but not
    // yet dispatched and the guard against a nested dispatch.
    EventsFileWatch *m_watch = nullptr;
    bool m_readQueued = false;
    bool m_dispatching = false;
    std::deque<std::string> m_lineQueue;
};
