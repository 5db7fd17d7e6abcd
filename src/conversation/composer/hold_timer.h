#pragma once
// The action button's hold timer: one single shot of 200 ms after a press on an empty
// composer. The program uses a QTimer; tests step a fake clock.
#include <functional>
#include <memory>

class QObject;

class HoldTimer {
public:
    virtual ~HoldTimer() = default;
    virtual void start(int ms) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

// A QTimer child of parent that runs fired on its timeout.
std::unique_ptr<HoldTimer> make_qt_hold_timer(QObject *parent, std::function<void()> fired);
