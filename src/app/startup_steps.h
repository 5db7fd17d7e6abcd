#pragma once
// The start-up's steps that parts complete once the screens exist and the backend has been
// started: each runs once, in the order of the steps (OpenFromHub: the application was opened
// to show a chat; then PendingShare: something shared into the application waits for a chat),
// and within a step in registration order. A step registered after the start-up has run runs
// at once.
#include <QHash>
#include <QVector>

#include <functional>

class StartupSteps {
public:
    enum class Step { OpenFromHub, PendingShare };

    void add(Step step, std::function<void()> action);
    // The first call runs every step; later calls do nothing.
    void run();

private:
    QHash<int, QVector<std::function<void()>>> m_actions;
    bool m_ran = false;
};
