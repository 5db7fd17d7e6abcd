// Reading the events file and handing on the events the service acts on.
#include "service_main/service_events.h"

#include "common/data_folder.h"

#include <QTimer>

#include "common/event_catalog.h"
#include "common/marker_file.h"
#include "event_link/event_fields.h"
#include "events_watch/events_file_watch.h"
#include "service_main/service_log.h"
#include "service_main/ui_markers.h"

namespace corvid::service {

// The tail follows the events file in the data folder and bounds each line to kMaxEventLineBytes.
ServiceEvents::ServiceEvents(const QString &dataDir, QObject *parent)
    : QObject(parent),
      dataDir(dataDir),
      eventsTail((dataDir + QLatin1Char('/') + QLatin1String(data_folder::kEventsFile)).toStdString(),
                 kMaxEventLineBytes) {}

void ServiceEvents::start() {
    // Lines already in the file at start are skipped; only lines appended afterwards are handled.
    eventsTail.skipToEnd();
    startEventsWatch();
}

bool ServiceEvents::isUiRunningActive() const { return ui_running_active(dataDir); }

void ServiceEvents::startEventsWatch() {
    eventsWatch = new EventsFileWatch(this);
    // A change clears the missing flag, so the read it queues tries the file again.
    connect(eventsWatch, &EventsFileWatch::changed, this, [this] {
        eventsFileMissing = false;
        readEventsSoon();
    });
    if (!eventsWatch->watch(QString::fromStdString(eventsTail.path())))
        service_log("no file watch; the events file is read on the tick only");
}

void ServiceEvents::readEventsSoon() {
    // Change notices that arrive before the queued read runs collapse into that single read on the
    // next event-loop pass.
    if (eventsReadQueued) return;
    eventsReadQueued = true;
    QTimer::singleShot(0, this, [this] {
        // The flag is cleared before reading, so a change during the read queues another read.
        eventsReadQueued = false;
        tailBackendEvents();
    });
}

void ServiceEvents::tailBackendEvents() {
    // A missing file is tried again only once the watch saw the folder change.
    if (eventsFileMissing && eventsWatch && eventsWatch->watching()) return;
    // The foreground marker is read at most once per pass: a burst of events is one moment.
    int uiActiveCache = -1;
    // Read in bounded pieces, each handled before the next is read.
    corvid::EventsTail::Result r;
    do {
        r = eventsTail.readNewLines();
        // The missing flag follows each piece, so a file that vanishes mid-pass stops further
        // tries until the watch fires.
        eventsFileMissing = !r.opened;
        if (r.restarted) service_log("events file shrank or was replaced; reading it from the top");
        if (r.droppedLongLines) service_log("events: %zu overlong line(s) dropped", r.droppedLongLines);
        for (const std::string &line : r.lines) handleEventLine(line, uiActiveCache);
    } while (r.more);
}

void ServiceEvents::handleEventLine(const std::string &line, int &uiActiveCache) {
    const std::optional<QVariantMap> event =
        corvid::parseEventLine(QByteArray::fromRawData(line.data(), int(line.size())));
    // Lines that do not parse, and events of unknown type, are dropped without a log line.
    if (!event) return;
    const std::optional<Event> type = corvid::eventType(*event);
    if (!type) return;
    // The marker is read only for the kinds that pass it on; AuthState never reads it.
    auto uiActive = [&]() {
        if (uiActiveCache < 0) uiActiveCache = isUiRunningActive() ? 1 : 0;
        return uiActiveCache == 1;
    };
    const qint64 now = corvid::wall_clock_ms();
    using corvid::EventMember;
    if (*type == Event::HubNotifyMessage) {
        // While disabled, hub and unread events are dropped; call and auth events still go on.
        if (!enabled) return;
        emit hubMessage(*event, now, uiActive());
    } else if (*type == Event::ChatUnread) {
        const qint64 chatId = corvid::eventInt64(*event, EventMember::ChatId);
        const int count = corvid::eventInt32(*event, EventMember::UnreadCount);
        const int newUnread = corvid::eventInt32(*event, EventMember::NewUnread);
        // The fields are read first, but an event with chat id 0 is dropped.
        if (!enabled || chatId == 0) return;
        emit chatUnread(chatId, count, newUnread, now, uiActive());
    } else if (*type == Event::CallUpdate) {
        handleCallUpdate(*event, uiActive());
    } else if (*type == Event::AuthState) {
        emit authState(corvid::eventText(*event, EventMember::State).toStdString());
    }
}

void ServiceEvents::handleCallUpdate(const QVariantMap &event, bool uiActive) {
    using corvid::EventMember;
    const QString title = corvid::eventText(event, EventMember::ChatTitle).trimmed();
    // The chat title names the call; a blank title falls back to the user's name.
    const QString name = title.isEmpty() ? corvid::eventText(event, EventMember::UserName).trimmed() : title;
    const qint64 callId = corvid::eventInt64(event, EventMember::CallId);
    const qint64 chatId = corvid::eventInt64(event, EventMember::ChatId);
    const qint64 userId = corvid::eventInt64(event, EventMember::UserId);
    const bool outgoing = corvid::eventBool(event, EventMember::Outgoing);
    const QString state = corvid::eventText(event, EventMember::State).trimmed();
    // The code and the library's message only go to this line.
    const int code = corvid::eventInt32(event, EventMember::Code);
    const QString message = corvid::eventText(event, EventMember::Message).trimmed();
    const QByteArray stateText = state.toUtf8();
    // The code and message are logged only when one of them is set, and the message is cut to 200
    // characters.
    if (code == 0 && message.isEmpty()) {
        service_log("call_update call_id=%lld chat_id=%lld user_id=%lld outgoing=%d state=%s ui_active=%d",
                    static_cast<long long>(callId), static_cast<long long>(chatId), static_cast<long long>(userId),
                    outgoing ? 1 : 0, stateText.constData(), uiActive ? 1 : 0);
    } else {
        service_log(
            "call_update call_id=%lld chat_id=%lld user_id=%lld outgoing=%d state=%s ui_active=%d code=%d msg=%s",
            static_cast<long long>(callId), static_cast<long long>(chatId), static_cast<long long>(userId),
            outgoing ? 1 : 0, stateText.constData(), uiActive ? 1 : 0, code, message.left(200).toUtf8().constData());
    }
    // Emitted whether or not the events are enabled.
    emit callUpdate(callId, chatId, userId, outgoing, state, name);
}

}  // namespace corvid::service
