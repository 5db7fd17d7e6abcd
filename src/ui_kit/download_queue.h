#pragma once
// One download queue: file ids waiting to be asked for, one due per 400 ms tick, so a
// burst of rows does not flood the backend. An id is queued once until it arrives or the
// queue is emptied.
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

class DownloadQueue : public QObject {
    Q_OBJECT
public:
    static constexpr int kTickMs = 400;

    explicit DownloadQueue(QObject *parent = nullptr);

    // Queues an id of 1 or more that is not queued yet, at the front when urgent; returns
    // whether it was queued.
    bool enqueue(qint64 fileId, bool urgent = false);
    // The file arrived: it is not asked for while still waiting, and may be asked for again
    // later.
    void forget(qint64 fileId) {
        if (m_queued.remove(fileId)) m_waiting.removeOne(fileId);
    }
    // Empties the list and the set and stops the timer.
    void clear();
    // While held nothing is due: the ids wait (a backend that is not ready would refuse
    // them). Releasing starts the ticks again when ids wait.
    void hold();
    void release();
    bool isHeld() const { return m_held; }
    // The ids whose line went out and whose file has not come wait again, first: the
    // backend that took the lines is gone.
    void requeueSent();
    // Takes an id off the list while it still waits for its turn, so it may be queued again
    // later; an id already asked for stays until its file arrives. Returns whether it was
    // taken off.
    bool dropWaiting(qint64 fileId);
    // The waiting ones among these ids go to the front of the list, in the order given.
    void moveToFront(const QList<qint64> &fileIds);

    bool isQueued(qint64 fileId) const { return m_queued.contains(fileId); }
    const QList<qint64> &waiting() const { return m_waiting; }
    QTimer &timer() { return m_timer; }

signals:
    // The file's turn came: its owner sends the command line.
    void due(qint64 fileId);

public slots:
    void onTick();

private:
    QList<qint64> m_waiting;
    QSet<qint64> m_queued;
    QTimer m_timer;
    bool m_held = false;
};
