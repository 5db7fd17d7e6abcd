#pragma once
// The service's reading of the backend's events file: new lines are read as soon as the file
// watch reports a change (changes that come while a read is queued fold into it) and on every
// tick, and the events the service acts on are handed on as signals.
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <string>

#include "common/events_tail.h"

class EventsFileWatch;

namespace corvid::service {

class ServiceEvents : public QObject {
    Q_OBJECT
public:
    // `dataDir` holds the events file ("backend_events.jsonl") and the interface's markers.
    explicit ServiceEvents(const QString &dataDir, QObject *parent = nullptr);

    // Reads on from the file's present end and starts watching it.
    void start();
    // A stopped service hands on no new messages or unread counts (call updates still go).
    void setEnabled(bool on) { enabled = on; }
    const std::string &path() const { return eventsTail.path(); }

    // Reads what the file gained; a file that was missing is tried again only once the watch
    // saw its folder change (the tick stays as the fallback when there is no watch).
    void tailBackendEvents();
    // The backend about to start appends to the file, or has just emptied it.
    void skipToEnd() { eventsTail.skipToEnd(); }
    void restartFromTop() { eventsTail.restartFromTop(); }

signals:
    // "uiActive": the interface is in front (its marker is read at most once per pass over the file).
    void hubMessage(const QVariantMap &event, qint64 nowMs, bool uiActive);
    // "newUnread": how many of the count have just arrived, as the backend tells it (0: none said).
    void chatUnread(qint64 chatId, int count, int newUnread, qint64 nowMs, bool uiActive);
    void callUpdate(qint64 callId, qint64 chatId, qint64 userId, bool outgoing, const QString &state,
                    const QString &callerName);
    // The backend's login state ("auth_state"), stopped or not.
    void authState(const std::string &state);

private:
    // An event line longer than this is dropped; the events read here are short.
    static constexpr size_t kMaxEventLineBytes = 1u << 20;

    void startEventsWatch();
    void readEventsSoon();
    void handleEventLine(const std::string &line, int &uiActiveCache);
    // Logs the call's state (with the interface's presence) and hands it on.
    void handleCallUpdate(const QVariantMap &event, bool uiActive);
    bool isUiRunningActive() const;

    const QString dataDir;
    bool enabled = true;
    corvid::EventsTail eventsTail;
    EventsFileWatch *eventsWatch = nullptr;
    bool eventsReadQueued = false;
    bool eventsFileMissing = false;
};

}  // namespace corvid::service
