/*
 * Relays the platform's lifecycle callbacks to the marker files, the events pump, the registered
 * handlers and, at quit, the backend link, logging each one. The background flag that fullscreen
 * and thumbnailed set is what awake reports to the markers; invisible and asleep leave it
 * unchanged.
 */
#include "app/app_lifecycle.h"

#include "app/backend_link.h"
#include "app/events_pump.h"
#include "app/life_markers.h"
#include "app/ui_log.h"

#include <QPixmapCache>

AppLifecycle::AppLifecycle(UiLog &log, LifeMarkers &markers, EventsPump &events, BackendLink &link)
    : m_log(log), m_markers(markers), m_events(events), m_link(link) {}

void AppLifecycle::addForegroundHandler(std::function<void(bool foreground)> handler) {
    if (handler) m_foregroundHandlers.append(std::move(handler));
}

void AppLifecycle::addLowMemoryHandler(std::function<void()> handler) {
    if (handler) m_lowMemoryHandlers.append(std::move(handler));
}

void AppLifecycle::fullscreen() {
    m_log.append(QStringLiteral("app: fullscreen"));
    m_markers.enterFront();
    // Cleared before the handlers run, so they already see inBackground() false.
    m_background = false;
    m_events.cameToFront();
    for (const auto &handler : m_foregroundHandlers) handler(true);
}

void AppLifecycle::thumbnailed() {
    m_log.append(QStringLiteral("app: thumbnailed"));
    m_markers.leaveFront();
    for (const auto &handler : m_foregroundHandlers) handler(false);
    // Set only after the handlers ran, so while told false they still find inBackground() false.
    m_background = true;
    m_events.wentToBackground();
}

void AppLifecycle::invisible() {
    m_log.append(QStringLiteral("app: invisible"));
    m_markers.leaveFront();
}

void AppLifecycle::asleep() {
    m_log.append(QStringLiteral("app: asleep"));
    m_markers.leaveFront();
}

void AppLifecycle::awake() {
    m_log.append(QStringLiteral("app: awake"));
    // Foreground unless the last of fullscreen and thumbnailed was thumbnailed.
    m_markers.awake(!m_background);
}

void AppLifecycle::lowMemory(int level) {
    for (const auto &handler : m_lowMemoryHandlers) handler();
    QPixmapCache::clear();
    // The log is emptied first; the low-memory line is written afterwards, and only while its view
    // is open.
    m_log.clear();
    m_events.slowForLowMemory();
    if (m_log.viewOpen()) m_log.append(QStringLiteral("app: low_memory level=%1").arg(level));
}

void AppLifecycle::aboutToQuit() {
    m_log.append(QStringLiteral("app: aboutToQuit"));
    m_markers.quit();
    for (const auto &handler : m_foregroundHandlers) handler(false);
    m_link.stopForQuit();
}
