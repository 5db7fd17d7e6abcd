#pragma once
// One proxy probe run: whether it runs, the list entry (or the imported proxy) it tests, its
// sequence number, the stage it waits in (0: the test, 1: the add and enable) with the proxy
// the backend named, and its wait for the next event.
#include "proxy/proxy_candidate.h"

#include <functional>

class QObject;
class QTimer;

struct ProxyTestRun {
    // How long a stage waits for its event.
    static constexpr int kTimeoutMs = 12000;

    bool active = false;
    int index = 0;
    MtprotoProxyCandidate candidate;
    qint64 seq = 0;
    qint64 proxyId = 0;
    int stage = 0;
    QTimer *timer = nullptr;

    // Starts the wait again; the timer is made once, a child of owner, and calls onTimeout.
    void restartTimer(QObject *owner, const std::function<void()> &onTimeout);
    void stopTimer();
};
