#pragma once
// The application's state as the platform reports it (full screen, thumbnail, invisible,
// asleep, awake, low memory, about to quit) told to those that follow it: the marker files,
// the poll's pace, the parts' foreground and low-memory handlers, and at the quit the backend
// link. Each change is logged ("app: ...").
#include <QVector>

#include <functional>

class BackendLink;
class EventsPump;
class LifeMarkers;
class UiLog;

class AppLifecycle {
public:
    AppLifecycle(UiLog &log, LifeMarkers &markers, EventsPump &events, BackendLink &link);

    // Run in registration order; false: going to the background or quitting.
    void addForegroundHandler(std::function<void(bool foreground)> handler);
    void addLowMemoryHandler(std::function<void()> handler);

    // The application is in the background (a thumbnail), false at the start.
    bool inBackground() const { return m_background; }

    void fullscreen();
    void thumbnailed();
    void invisible();
    void asleep();
    void awake();
    void lowMemory(int level);
    void aboutToQuit();

private:
    UiLog &m_log;
    LifeMarkers &m_markers;
    EventsPump &m_events;
    BackendLink &m_link;
    bool m_background = false;
    QVector<std::function<void(bool)>> m_foregroundHandlers;
    QVector<std::function<void()>> m_lowMemoryHandlers;
};
