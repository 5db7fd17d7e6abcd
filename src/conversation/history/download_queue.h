#pragma once
// One download queue: file ids waiting to be asked for, one command line per 400 ms tick, so a
// burst of rows does not flood the backend. An id is queued once until it arrives or the
// queue is emptied.
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>

class DownloadQueue : public QObject {
    Q_OBJECT
public:
    static constexpr int kTickMs = 400;

    // Sends one command line for a file id.
    using Send = std::function<void(qint64 fileId)>;

    explicit DownloadQueue(QObject *parent = nullptr);
    void setSender(Send send) { m_send = std::move(send); }

    // Queues an id of 1 or more that is not queued yet, at the front when urgent; returns
    // whether it was queued.
    bool enqueue(qint64 fileId, bool urgent = false);
    // The file arrived: it may be asked for again later.
    void forget(qint64 fileId) { m_queued.remove(fileId); }
    // Empties the list and the set and stops the timer.
    void clear();

    bool isQueued(qint64 fileId) const { return m_queued.contains(fileId); }
    const QList<qint64> &waiting() const { return m_waiting; }
    QTimer &timer() { return m_timer; }

public slots:
    void onTick();

private:
    QList<qint64> m_waiting;
    QSet<qint64> m_queued;
    QTimer m_timer;
    Send m_send;
};
