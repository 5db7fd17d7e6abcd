/*
 * Drives HubSummary from a single-shot timer and posts its summary as one Hub notification under a
 * fixed key. The add methods pass events in with the enabled flag and arm the timer when the
 * summary asks. When the timer fires, takeDue decides what to do. postSummary then replaces the
 * Hub entry, writes the open request, and records the post only when notify succeeds.
 */
#include "service_main/hub_summary_notifier.h"

#include "common/data_folder.h"

#include <bb/platform/Notification>
#include <bb/system/InvokeRequest>

#include "common/marker_file.h"
#include "service_main/hub_open_request.h"
#include "service_main/service_log.h"
#include "service_main/service_names.h"
#include "service_main/ui_markers.h"

namespace corvid::service {

HubSummaryNotifier::HubSummaryNotifier(HubSummaryTimings timings, const QString &dataDir, bool uiAlive, QObject *parent)
    : QObject(parent), dataDir_(dataDir), summary_(timings), uiAlive_(uiAlive) {
    notifyTimer_.setSingleShot(true);
    connect(&notifyTimer_, &QTimer::timeout, this, &HubSummaryNotifier::onNotifyTimer);
}

void HubSummaryNotifier::setUiAlive(bool alive) {
    uiAlive_ = alive;
    if (!alive) return;
    // Relay counts touch none of these, so a batch made only of relay events is dropped once the
    // interface is alive.
    if (summary_.messageCount() == 0 && summary_.pendingUnreadTotal() == 0 && summary_.lines().isEmpty()) {
        summary_.dropPending();
        notifyTimer_.stop();
    }
}

void HubSummaryNotifier::addMessage(const QVariantMap &event, qint64 nowMs, bool uiActive) {
    if (summary_.enqueueMessage(event, nowMs, enabled_, uiActive)) armNotifyTimer();
}

void HubSummaryNotifier::addChatUnread(qint64 chatId, int count, int newUnread, qint64 nowMs, bool uiActive) {
    if (summary_.applyChatUnread(chatId, count, newUnread, nowMs, enabled_, uiActive)) armNotifyTimer();
}

void HubSummaryNotifier::addRelayEvents(quint64 count) {
    if (!enabled_ || count < 1) return;
    // The relay count is capped at 2^40 so it fits qint64 and sums over many polls stay far from
    // overflow.
    if (summary_.enqueueRelayEvents(qint64(qMin<quint64>(count, quint64(1) << 40)), corvid::wall_clock_ms()))
        armNotifyTimer();
}

void HubSummaryNotifier::reset(bool forgetLastPost) {
    notifyTimer_.stop();
    summary_.dropPending();
    if (forgetLastPost) summary_.resetLastPost();
    summary_.clear();
    deleteSummaryFromHub();
}

void HubSummaryNotifier::dropGathered() {
    notifyTimer_.stop();
    summary_.dropPending();
    summary_.clear();
}

void HubSummaryNotifier::armNotifyTimer() {
    // An armed timer is never restarted, so the first event of a batch sets when it fires and
    // later events join it.
    if (!enabled_ || summary_.pendingCount() == 0 || notifyTimer_.isActive()) return;
    notifyTimer_.start(int(summary_.armDelayMs(corvid::wall_clock_ms())));
}

void HubSummaryNotifier::onNotifyTimer() {
    const qint64 now = corvid::wall_clock_ms();
    // Whether the interface is in front is read from its markers when the timer fires, not when
    // the events came.
    HubSummary::Decision d = summary_.takeDue(now, enabled_, ui_running_active(dataDir_), uiAlive_);
    switch (d.kind) {
        case HubSummary::Decision::Nothing:
            notifyTimer_.stop();
            return;
        case HubSummary::Decision::Rearm:
        case HubSummary::Decision::RecheckDetail:
            notifyTimer_.start(int(d.delayMs));
            return;
        // Skipped and suppressed batches leave the timer stopped; the next event arms it again.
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

void HubSummaryNotifier::postSummary(const QString &body, qint64 timestampSec) {
    using namespace bb::platform;
    const qint64 now = corvid::wall_clock_ms();
    const QString key = QString::fromLatin1(kSummaryKey);
    // Deleting first makes the new notification replace the old one under the same key.
    deleteSummaryFromHub();
    Notification notification(key);
    notification.setType(NotificationType::Default);
    notification.setTitle(QStringLiteral("Skylark"));
    notification.setBody(body);
    // The newest message date in seconds becomes milliseconds; without one, the entry carries the
    // current time.
    notification.setTimestamp((timestampSec >= 1 ? timestampSec * 1000 : now));
    // The open request is written before notifying; if writing it fails, the summary is still
    // posted.
    if (!write_hub_open_request(
            (dataDir_ + QLatin1Char('/') + QLatin1String(data_folder::kHubOpenRequest)).toStdString(), "chats", 0, 0,
            "summary", now))
        service_log("hub_open.env not written");
    // Tapping the entry starts (or brings forward) the interface on its chat list.
    bb::system::InvokeRequest open;
    open.setTarget(QString::fromLatin1(kInterfaceTarget));
    open.setAction(QStringLiteral("bb.action.START"));
    open.setUri(QStringLiteral("corvid://hub?screen=chats"));
    notification.setInvokeRequest(open);
    const int err = int(notification.notify());
    service_log("notify summary err=%d key=%s", err, kSummaryKey);
    // Only a successful notify counts for the minimum interval and the duplicate check; takeDue
    // has already taken the batch either way.
    if (err == 0) {
        summary_.markPosted(now, body);
        emit summaryPosted();
    }
}

void HubSummaryNotifier::deleteSummaryFromHub() {
    const auto err = bb::platform::Notification::deleteFromInbox(QString::fromLatin1(kSummaryKey));
    if (err != bb::platform::NotificationError::None) service_log("hub delete err=%d key=%s", int(err), kSummaryKey);
}

}  // namespace corvid::service
