/*
 * Queues actions per step in a hash keyed by the enum's int until run, and after run calls them at
 * once.
 */
#include "app/startup_steps.h"

void StartupSteps::add(Step step, std::function<void()> action) {
    // An empty function is dropped.
    if (!action) return;
    if (m_ran) {
        action();
        return;
    }
    m_actions[int(step)].append(std::move(action));
}

void StartupSteps::run() {
    if (m_ran) return;
    // m_ran is set before any action runs, so an action that adds another action makes it run
    // immediately instead of queueing it.
    m_ran = true;
    for (Step step : {Step::OpenFromHub, Step::PendingShare}) {
        const QVector<std::function<void()>> actions = m_actions.take(int(step));
        for (const auto &action : actions) action();
    }
}
