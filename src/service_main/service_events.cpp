// Reading the events file and turning new messages into the Hub summary.
#include "service_main/corvid_headless_service.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <bb/platform/Notification>
#include <bb/system/InvokeRequest>

#include "common/event_catalog.h"
#include "common/marker_file.h"
#include "events_watch/events_file_watch.h"
#include "service_main/hub_open_request.h"
#include "service_main/push_relay_client.h"
#include "service_main/service_log.h"

namespace corvid::service {

namespace {
// The catalog's wire name of a type, to compare with an event's "type".
QLatin1String eventType(corvid::Event type) {
    const std::string_view name = corvid::event_type_name(type);
    return QLatin1String(name.data(), int(name.size()));
}
}  // namespace

void CorvidHeadlessService::startEventsWatch() {
    eventsWatch = new EventsFileWatch(this);
    connect(eventsWatch, &EventsFileWatch::changed, this, [this] {
        eventsFileMissing = false;
        readEventsSoon();
    });
    if (!eventsWatch->watch(QString::fromStdString(eventsTail.path())))
        service_log("no file watch; the events file is read on the tick only");
}

void CorvidHeadlessService::readEventsSoon() {
    if (eventsReadQueued) return;
    eventsReadQueued = true;
    QTimer::singleShot(0, this, [this] {
        eventsReadQueued = false;
        tailBackendEvents();
    });
}

void CorvidHeadlessService::tailBackendEvents() {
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

void CorvidHeadlessService::handleEventLine(const std::string &line, int &uiActiveCache) {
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
        if (summary.enqueueMessage(object.toVariantMap(), now, enabled, uiActive())) armNotifyTimer();
    } else if (type == eventType(Event::ChatUnread)) {
        const qint64 chatId = object.value(QStringLiteral("chat_id")).toVariant().toLongLong();
        const int count = object.value(QStringLiteral("unread_count")).toVariant().toInt();
        if (!enabled || chatId == 0) return;
        if (summary.applyChatUnread(chatId, count, now, enabled, uiActive())) armNotifyTimer();
    } else if (type == eventType(Event::CallUpdate)) {
        const QString title = object.value(QStringLiteral("chat_title")).toString().trimmed();
        const QString name = title.isEmpty() ? object.value(QStringLiteral("user_name")).toString().trimmed() : title;
        applyCallUpdate(object.value(QStringLiteral("call_id")).toVariant().toLongLong(),
                        object.value(QStringLiteral("chat_id")).toVariant().toLongLong(),
                        object.value(QStringLiteral("user_id")).toVariant().toLongLong(),
                        object.value(QStringLiteral("outgoing")).toBool(),
                        object.value(QStringLiteral("state")).toString().trimmed(), name);
    }
}

void CorvidHeadlessService::armNotifyTimer() {
    if (!enabled || summary.pendingCount() == 0 || notifyTimer.isActive()) return;
    notifyTimer.start(int(summary.armDelayMs(corvid::wall_clock_ms())));
}

void CorvidHeadlessService::onNotifyTimer() {
    const qint64 now = corvid::wall_clock_ms();
    HubSummary::Decision d = summary.takeDue(now, enabled, isUiRunningActive(), uiAlive);
    switch (d.kind) {
        case HubSummary::Decision::Nothing:
            notifyTimer.stop();
            return;
        case HubSummary::Decision::Rearm:
        case HubSummary::Decision::RecheckDetail:
            notifyTimer.start(int(d.delayMs));
            return;
        case HubSummary::Decision::SkipDuplicate:
            service_log("skip duplicate hub summary");
            return;
        case HubSummary::Decision::Suppressed:
            service_log("hub notify suppressed (UI active)");
            return;
        case HubSummary::Decision::Post:
            postSummary(d.body, d.timestampSec);
            return;
    }
}

void CorvidHeadlessService::postSummary(const QString &body, qint64 timestampSec) {
    using namespace bb::platform;
    const qint64 now = corvid::wall_clock_ms();
    const QString key = QString::fromLatin1(kSummaryKey);
    deleteSummaryFromHub();
    Notification notification(key);
    notification.setType(NotificationType::Default);
    notification.setTitle(QStringLiteral("Skylark"));
    notification.setBody(body);
    notification.setTimestamp((timestampSec >= 1 ? timestampSec * 1000 : now));
    if (!write_hub_open_request(dataPath("hub_open.env").toStdString(), "chats", 0, 0, "summary", now))
        service_log("hub_open.env not written");
    // Tapping the entry starts (or brings forward) the interface on its chat list.
    bb::system::InvokeRequest open;
    open.setTarget(QString::fromLatin1(kInterfaceTarget));
    open.setAction(QStringLiteral("bb.action.START"));
    open.setUri(QStringLiteral("corvid://hub?screen=chats"));
    notification.setInvokeRequest(open);
    const int err = int(notification.notify());
    service_log("notify summary err=%d key=%s", err, kSummaryKey);
    if (err == 0) {
        summary.markPosted(now, body);
        if (relay) relay->countHubSummary();
    }
}

}  // namespace corvid::service
