/*
 * A spinner control: setRunning() only forwards to start() or stop(), so both ways of changing the
 * state take one path, and isRunning() answers the stored flag rather than asking the timer.
 */
#pragma once
// A spinner; turns while running.

#include "control.h"

class QTimer;

namespace bb::cascades {

class ActivityIndicator : public Control {
    Q_OBJECT
public:
    explicit ActivityIndicator(Container* parent = nullptr);
    void start();
    void stop();
    bool isRunning() const { return m_running; }
    void setRunning(bool r) { r ? start() : stop(); }

signals:
    void runningChanged(bool running);

protected:
    qreal contentNaturalWidth(qreal available) override;
    qreal contentHeightAt(qreal width) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_running = false;
    int m_angle = 0;
    QTimer* m_timer;
};

}  // namespace bb::cascades
