// Reading the events file and handing on the events the service acts on.
#include "service_main/service_events.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QTimer>

#include "common/event_catalog.h"
#include "common/marker_file.h"
#include "events_watch/events_file_watch.h"
#include "service_main/service_log.h"
#include "service_main/ui_markers.h"

namespace corvid::service {

namespace {
// The catalog's wire name of a type, to compare with an event's "type".
QLatin1String eventType(corvid::Event type) {
    const std::string_view name = corvid::event_type_name(type);
    return QLatin1String(name.data(), int(name.size()));
}
}  // namespace

ServiceEvents::ServiceEvents(const QString &dataDir, QObject *parent)
    : QObject(parent),
      dataDir(dataDir),
      eventsTail((dataDir + QStringLiteral("/backend_events.jsonl")).toStdString(), kMaxEventLineBytes) {}

void ServiceEvents::start() {
    eventsTail.skipToEnd();
    startEventsWatch();
}

bool ServiceEvents::isUiRunningActive() const { return ui_running_active(dataDir); }

void ServiceEvents::startEventsWatch() {
    eventsWatch = new EventsFileWatch(this);
    connect(eventsWatch, &EventsFileWatch::changed, this, [this] {
        eventsFileMissing = false;
        readEventsSoon();
    });
    if (!eventsWatch->watch(QString::fromStdString(eventsTail.path())))
        service_log("no file watch; the events file is read on the tick only");
}

void ServiceEvents::readEventsSoon() {
    if (eventsReadQueued) return;
    eventsReadQueued = true;
    QTimer::singleShot(0, this, [this] {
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
        eventsFileMissing = !r.opened;
        if (r.restarted) service_log("events file shrank or was replaced; reading it from the top");
        if (r.droppedLongLines) service_log("events: %zu overlong line(s) dropped", r.droppedLongLines);
        for (const std::string &line : r.lines) handleEventLine(line, uiActiveCache);
    } while (r.more);
}

void ServiceEvents::handleEventLine(const std::string &line, int &uiActiveCache) {
    if (line.empty()) return;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromRawData(line.data(), int(line.size())), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return;
    const QJsonObject object = doc.object();
    const QString type = object.value(QStringLiteral("type")).toString();
    auto uiActive = [&]() {
        if (uiActiveCache < 0) uiActiveCache = isUiRunningActive() ? 1 : 0;
        return uiActiveCache == 1;
    };
    const qint64 now = corvid::wall_clock_ms();
    if (type == eventType(Event::HubNotifyMessage)) {
        if (!enabled) return;
        emit hubMessage(object.toVariantMap(), now, uiActive());
    } else if (type == eventType(Event::ChatUnread)) {
        const qint64 chatId = object.value(QStringLiteral("chat_id")).toVariant().toLongLong();
        const int count = object.value(QStringLiteral("unread_count")).toVariant().toInt();
        if (!enabled || chatId == 0) return;
        emit chatUnread(chatId, count, now, uiActive());
    } else if (type == eventType(Event::CallUpdate)) {
        const QString title = object.value(QStringLiteral("chat_title")).toString().trimmed();
        const QString name = title.isEmpty() ? object.value(QStringLiteral("user_name")).toString().trimmed() : title;
        emit callUpdate(object.value(QStringLiteral("call_id")).toVariant().toLongLong(),
                        object.value(QStringLiteral("chat_id")).toVariant().toLongLong(),
                        object.value(QStringLiteral("user_id")).toVariant().toLongLong(),
                        object.value(QStringLiteral("outgoing")).toBool(),
                        object.value(QStringLiteral("state")).toString().trimmed(), name);
    }
}

}  // namespace corvid::service
