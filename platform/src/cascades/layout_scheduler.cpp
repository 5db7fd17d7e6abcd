#include "layout_scheduler.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <vector>

#include "bb/cascades/application.h"
#include "bb/cascades/gestures.h"

namespace bb::cascades::layout {

namespace {

struct State {
    quint64 generation = 1;
    bool pending = false;
    bool running = false;
    bool delivering = false;
    bool deliverAgain = false;
    std::vector<QPointer<Window>> windows;
    std::vector<LayoutUpdateHandler*> watchers;
};

State& state() {
    static State s;
    return s;
}

void runPass() {
    State& s = state();
    s.pending = false;
    s.running = true;
    const auto windows = s.windows;
    for (const QPointer<Window>& w : windows) {
        if (w) w->arrangeScene();
    }
    s.running = false;
    // Reports go out after the pass. A handler that runs a pass itself (by
    // flushing) gets no nested reports: they follow when it has returned.
    if (s.delivering) {
        s.deliverAgain = true;
        return;
    }
    s.delivering = true;
    for (int round = 0; round < 8; ++round) {
        s.deliverAgain = false;
        // A handler may delete other handlers, so each one is looked up again.
        const auto watchers = s.watchers;
        for (LayoutUpdateHandler* h : watchers) {
            auto& live = state().watchers;
            if (std::find(live.begin(), live.end(), h) == live.end()) continue;
            h->deliverIfChanged();
        }
        if (!s.deliverAgain) break;
    }
    s.delivering = false;
}

}  // namespace

quint64 generation() { return state().generation; }

void schedule() {
    State& s = state();
    if (s.pending) return;
    s.pending = true;
    if (QCoreApplication::instance())
        QTimer::singleShot(0, QCoreApplication::instance(), [] {
            if (state().pending) runPass();
        });
}

void invalidate() {
    ++state().generation;
    schedule();
}

void flush() {
    // A report can ask for another pass; a few rounds settle any sane screen.
    for (int round = 0; round < 8 && state().pending && !state().running; ++round) runPass();
}

bool inPass() { return state().running; }

void addWindow(Window* w) { state().windows.push_back(w); }

void removeWindow(Window* w) {
    auto& v = state().windows;
    v.erase(std::remove_if(v.begin(), v.end(), [w](const QPointer<Window>& p) { return !p || p == w; }), v.end());
}

void addFrameWatcher(LayoutUpdateHandler* h) { state().watchers.push_back(h); }

void removeFrameWatcher(LayoutUpdateHandler* h) {
    auto& v = state().watchers;
    v.erase(std::remove(v.begin(), v.end(), h), v.end());
}

}  // namespace bb::cascades::layout
