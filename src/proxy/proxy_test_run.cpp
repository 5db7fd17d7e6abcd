/*
 * Makes a run's single-shot timer on its first restart and reuses it after that; an onTimeout
 * passed on any later call is never connected.
 */
#include "proxy/proxy_test_run.h"

#include <QTimer>

void ProxyTestRun::restartTimer(QObject *owner, const std::function<void()> &onTimeout) {
    if (!timer) {
        timer = new QTimer(owner);
        timer->setSingleShot(true);
        timer->setInterval(kTimeoutMs);
        QObject::connect(timer, &QTimer::timeout, owner, onTimeout);
    }
    timer->start(kTimeoutMs);
}

void ProxyTestRun::stopTimer() {
    if (timer) timer->stop();
}
