#include "service_main/corvid_headless_service.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <bb/platform/Notification>
#include <bb/platform/NotificationApplicationSettings>
#include <bb/platform/NotificationDefaultApplicationSettings>
#include <bb/system/InvokeManager>
#include <bb/system/InvokeRequest>
#include <unistd.h>

#include "common/marker_file.h"
#include "common/service_token.h"
#include <corvid/platform/paths.h>
#include "service_main/notif_defaults_marker.h"
#include "service_main/push_relay_client.h"
#include "service_main/service_log.h"
#include "service_main/ui_markers.h"

namespace corvid::service {

namespace {
HubSummaryTimings scaledTimings(const ServiceConfig &c, const HeraldConfig &h) {
    HubSummaryTimings t;
    t.coalesceMs = c.scaled(h.notifyCoalesceMs);
    t.minIntervalMs = c.scaled(h.notifyMinIntervalMs);
    t.detailWaitMs = c.scaled(8000);
    t.detailRecheckMs = c.scaled(750);
    t.duplicateWindowMs = c.scaled(2000);
    return t;
}
void logLine(const QString &line) { service_log("%s", line.toUtf8().constData()); }

// The relay's settings file: the data folder's, then the two shared folders'.
HeraldConfig loadHeraldConfig(const ServiceConfig &c) {
    const QStringList candidates{
        c.dataDir + QStringLiteral("/herald_proxy.env"),
        corvid::platform::devicePath(QStringLiteral("/accounts/1000/shared/misc/larkfield/herald_proxy.env")),
        corvid::platform::devicePath(QStringLiteral("/accounts/1000/shared/misc/herald_proxy.env"))};
    return load_herald_config(candidates, logLine);
}
}  // namespace

CorvidHeadlessService::CorvidHeadlessService(ServiceConfig cfg, QObject *parent)
    : QObject(parent),
      config(std::move(cfg)),
      heraldConfig(loadHeraldConfig(config)),
      eventsTail(dataPath("backend_events.jsonl").toStdString(), kMaxEventLineBytes),
      summary(scaledTimings(config, heraldConfig)) {
    service_log("starting");
    QDir().mkpath(config.dataDir);
    invokeManager = new bb::system::InvokeManager(this);
    connect(invokeManager, &bb::system::InvokeManager::invoked, this, &CorvidHeadlessService::onInvoked);
    if (config.timeScale != 1.0) service_log("time scale %.3f (tick %d ms)", config.timeScale, config.scaled(1000));

    auto tokenResult = corvid::load_or_create_service_token(config.dataDir.toStdString());
    if (tokenResult.token.empty())
        service_log("service token unavailable (%s); every command datagram will be dropped",
                    tokenResult.error.c_str());
    token = tokenResult.token;

    uiAlive = isUiAliveRecent();
    eventsTail.skipToEnd();
    startEventsWatch();
    applyNotificationDefaultsOnce();

    tickTimer.setInterval(config.tickMs());
    connect(&tickTimer, &QTimer::timeout, this, &CorvidHeadlessService::onTick);
    notifyTimer.setSingleShot(true);
    connect(&notifyTimer, &QTimer::timeout, this, &CorvidHeadlessService::onNotifyTimer);
    pendingCallTimer.setInterval(config.scaled(1000));
    connect(&pendingCallTimer, &QTimer::timeout, this, &CorvidHeadlessService::onPendingIncomingCallInvokeTick);

    if (heraldMode()) {
        startHeraldMode();
        return;
    }
    openCommandSocket();
    tickTimer.start();
}

CorvidHeadlessService::~CorvidHeadlessService() {
    if (cmdSocketFd >= 0) ::close(cmdSocketFd);
}

QString CorvidHeadlessService::dataPath(const char *name) const {
    return config.dataDir + QLatin1Char('/') + QLatin1String(name);
}

void CorvidHeadlessService::onInvoked(const bb::system::InvokeRequest &request) {
    // The bus takes invocations from processes of this user only; target, URI and data
    // do not change what an action does.
    const QString action = request.action();
    service_log("invoked action=%s", action.toUtf8().constData());
    if (action == QLatin1String(kActionStop)) {
        enabled = false;
        backendWanted = false;
        tickTimer.stop();
        if (relay) relay->stop();
        if (backend.running()) stopBackend();
        notifyTimer.stop();
        summary.dropPending();
        summary.resetLastPost();
        clearSummary();
    } else if (action == QLatin1String(kActionStart)) {
        enabled = true;
        // The interface the call alert started answers the ringing call through this backend.
        if (callAlertUp() && backend.running()) {
            service_log("START keeps the backend for the ringing call call_id=%lld",
                        static_cast<long long>(alertedCallId));
        } else {
            backendWanted = false;
            if (backend.running()) stopBackend();
        }
        notifyTimer.stop();
        summary.dropPending();
        clearSummary();
        if (relay)
            relay->resume();
        else if (!tickTimer.isActive())
            tickTimer.start();
    } else if (action == QLatin1String(kActionSystemStarted)) {
        enabled = true;
        if (relay)
            relay->resume();
        else if (!tickTimer.isActive())
            tickTimer.start();
    }
}

void CorvidHeadlessService::setNetworkOnline(bool online) {
    service_log("net onlineStateChanged=%d", online ? 1 : 0);
    if (relay) relay->setOnline(online);
}

void CorvidHeadlessService::clearSummary() {
    summary.clear();
    deleteSummaryFromHub();
}

void CorvidHeadlessService::deleteSummaryFromHub() {
    const auto err = bb::platform::Notification::deleteFromInbox(QString::fromLatin1(kSummaryKey));
    if (err != bb::platform::NotificationError::None) service_log("hub delete err=%d key=%s", int(err), kSummaryKey);
}

bool CorvidHeadlessService::isUiRunningActive() const {
    return corvid::marker_is_fresh(dataPath("ui_running.txt").toStdString(), 15000, corvid::wall_clock_ms());
}

bool CorvidHeadlessService::isUiAliveRecent() const { return ui_alive_recent(config.dataDir); }

void CorvidHeadlessService::startHeraldMode() {
    service_log("herald mode enabled; ZUVov backend disabled");
    networkAccessManager = new QNetworkAccessManager(this);
    relay = new PushRelayClient(heraldConfig, config, networkAccessManager, logLine, this);
    connect(relay, &PushRelayClient::answered, this, &CorvidHeadlessService::tailBackendEvents);
    connect(relay, &PushRelayClient::eventsArrived, this, &CorvidHeadlessService::enqueueHeraldNotification);
    connect(relay, &PushRelayClient::uiAliveChanged, this, &CorvidHeadlessService::onRelayUiAliveChanged);
    connect(relay, &PushRelayClient::pollDueWhileStopped, this, &CorvidHeadlessService::onRelayPollDueWhileStopped);
    eventsTailTimer.setInterval(config.scaled(750));
    connect(&eventsTailTimer, &QTimer::timeout, this, &CorvidHeadlessService::onEventsTailTick);
    eventsTailTimer.start();
    relay->start(uiAlive);
}

void CorvidHeadlessService::onEventsTailTick() {
    if (enabled) onTick();
}

// The interface came alive: a summary that has gathered nothing yet drops what is due.
void CorvidHeadlessService::onRelayUiAliveChanged(bool alive) {
    uiAlive = alive;
    if (!alive) return;
    if (summary.messageCount() == 0 && summary.pendingUnreadTotal() == 0 && summary.lines().isEmpty()) {
        summary.dropPending();
        notifyTimer.stop();
    }
}

void CorvidHeadlessService::onRelayPollDueWhileStopped() {
    notifyTimer.stop();
    summary.dropPending();
    summary.clear();
}

void CorvidHeadlessService::enqueueHeraldNotification(quint64 count) {
    if (!enabled || count < 1) return;
    if (summary.enqueueRelayEvents(qint64(qMin<quint64>(count, quint64(1) << 40)), corvid::wall_clock_ms()))
        armNotifyTimer();
}

void CorvidHeadlessService::applyNotificationDefaultsOnce() {
    const std::string marker = dataPath(kNotificationDefaultsMarker).toStdString();
    if (read_notification_defaults_version(marker) >= kNotificationDefaultsVersion) return;
    using namespace bb::platform;
    NotificationDefaultApplicationSettings defaults;
    defaults.setSound(NotificationPolicy::Allow);
    defaults.setVibrate(NotificationPolicy::Allow);
    defaults.setLed(NotificationPolicy::Allow);
    defaults.setPreview(NotificationPriorityPolicy::Allow);
    defaults.setVibrateCount(1);
    const int err = int(defaults.apply());
    service_log("notif_defaults apply err=%d", err);
    if (err == 0) write_notification_defaults_marker(marker);
    const NotificationApplicationSettings s;
    service_log("notif_settings alerts=%d sound=%d vibrate=%d led=%d preview=%d", s.alertsEnabled() ? 1 : 0,
                int(s.sound()), int(s.vibrate()), int(s.led()), int(s.preview()));
}

}  // namespace corvid::service
