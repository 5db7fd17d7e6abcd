/*
 * A throttle for file requests. m_queued holds every id that has been queued and has not yet
 * arrived, whether it is still waiting or already sent. m_waiting holds, in order, only the ids
 * not yet sent. A single-shot timer releases one id per tick and restarts itself while ids remain.
 */
#include "ui_kit/download_queue.h"

#include <algorithm>

DownloadQueue::DownloadQueue(QObject *parent) : QObject(parent) {
    // Being single-shot, the timer goes quiet once the list is empty, and onTick decides whether
    // another tick follows.
    m_timer.setSingleShot(true);
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &DownloadQueue::onTick);
}

bool DownloadQueue::enqueue(qint64 fileId, bool urgent) {
    if (fileId < 1 || m_queued.contains(fileId)) return false;
    m_queued.insert(fileId);
    if (urgent)
        m_waiting.prepend(fileId);
    else
        m_waiting.append(fileId);
    // A timer that is already running is left alone, so a burst of enqueues does not keep pushing
    // the next tick back.
    if (!m_held && !m_timer.isActive()) m_timer.start(kTickMs);
    return true;
}

void DownloadQueue::hold() {
    m_held = true;
    m_timer.stop();
}

void DownloadQueue::release() {
    m_held = false;
    if (!m_waiting.isEmpty() && !m_timer.isActive()) m_timer.start(kTickMs);
}

void DownloadQueue::requeueSent() {
    // Sent ids are the queued ids minus the waiting ones. Example: queued {3,5,9} with [9] waiting
    // becomes [3,5,9].
    const QSet<qint64> waiting(m_waiting.cbegin(), m_waiting.cend());
    QList<qint64> sent;
    for (const qint64 id : qAsConst(m_queued))
        if (!waiting.contains(id)) sent.append(id);
    std::sort(sent.begin(), sent.end());
    m_waiting = sent + m_waiting;
    if (!m_held && !m_waiting.isEmpty() && !m_timer.isActive()) m_timer.start(kTickMs);
}

void DownloadQueue::clear() {
    m_timer.stop();
    m_waiting.clear();
    m_queued.clear();
}

bool DownloadQueue::dropWaiting(qint64 fileId) {
    // An id that was already sent is not in m_waiting, so it stays queued and this returns false.
    if (!m_waiting.removeOne(fileId)) return false;
    m_queued.remove(fileId);
    if (m_waiting.isEmpty()) m_timer.stop();
    return true;
}

void DownloadQueue::moveToFront(const QList<qint64> &fileIds) {
    QList<qint64> front;
    for (qint64 id : fileIds)
        if (!front.contains(id) && m_waiting.removeOne(id)) front.append(id);
    if (!front.isEmpty()) m_waiting = front + m_waiting;
}

void DownloadQueue::onTick() {
    // Guards against a tick that arrives while held or after the list was emptied.
    if (m_held || m_waiting.isEmpty()) return;
    const qint64 fileId = m_waiting.takeFirst();
    emit due(fileId);
    if (!m_waiting.isEmpty()) m_timer.start(kTickMs);
}
