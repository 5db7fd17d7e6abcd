/*
 * Wraps a single-shot QTimer child of parent behind HoldTimer, with the callback bound to the
 * timer's timeout.
 */
#include "conversation/composer/hold_timer.h"

#include <QPointer>
#include <QTimer>

namespace {

class QtHoldTimer : public HoldTimer {
public:
    QtHoldTimer(QObject *parent, std::function<void()> fired) : m_timer(new QTimer(parent)) {
        m_timer->setSingleShot(true);
        // The timer is the connection's context, so the callback goes away with the timer.
        QObject::connect(m_timer, &QTimer::timeout, m_timer, std::move(fired));
    }
    ~QtHoldTimer() override { delete m_timer; }
    void start(int ms) override {
        if (m_timer) m_timer->start(ms);
    }
    void stop() override {
        if (m_timer) m_timer->stop();
    }
    bool isActive() const override { return m_timer && m_timer->isActive(); }

private:
    // Guarded pointer: if the parent deletes the timer first, it reads null and each method skips
    // the timer.
    QPointer<QTimer> m_timer;
};

}  // namespace

std::unique_ptr<HoldTimer> make_qt_hold_timer(QObject *parent, std::function<void()> fired) {
    return std::make_unique<QtHoldTimer>(parent, std::move(fired));
}
