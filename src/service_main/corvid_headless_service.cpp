/*
 * Builds and wires the headless service. The constructor loads the relay settings and token,
 * starts the events tail and makes the summary notifier, call alerts and backend supervisor. It
 * then starts one of two modes: backend mode, with a command socket and tickTimer, or relay mode,
 * when heraldMode() holds, with a push relay client and its own 750 ms tick that runs onTick only
 * while enabled. ServiceEvents feeds messages, unread counts and call updates to the notifier and
 * CallAlerts. The STOP, START and system-started invocations switch the parts off or on, and
 * command lines re-enable the service before reaching the supervisor.
 */
#include "service_main/corvid_headless_service.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <bb/system/InvokeManager>
#include <bb/system/InvokeRequest>
#include <bps/bps.h>
#include <cerrno>
#include <cstring>

#include "common/private_folder.h"
#include "common/service_token.h"
#include "service_main/backend_supervisor.h"
#include "service_main/call_alerts.h"
#include "service_main/command_socket.h"
#include "service_main/hub_summary_notifier.h"
#include "service_main/network_online_state.h"
#include "service_main/notification_defaults.h"
#include "service_main/push_relay_client.h"
#include "service_main/service_events.h"
#include "service_main/service_log.h"
#include "service_main/service_names.h"
#include "service_main/ui_markers.h"

namespace corvid::service {

namespace {
// Two notifier timings come from the relay settings and three are fixed (8000, 750 and 2000 ms);
// all pass through config.scaled.
HubSummaryTimings scaledTimings(const ServiceConfig &c, const HeraldConfig &h) {
    HubSummaryTimings t;
    t.coalesceMs = c.scaled(h.notifyCoalesceMs);
    t.minIntervalMs = c.scaled(h.notifyMinIntervalMs);
    t.detailWaitMs = c.scaled(8000);
    t.detailRecheckMs = c.scaled(750);
    t.duplicateWindowMs = c.scaled(2000);
    return t;
}

// Adapts QString log lines for the parts that take a callback.
void logLine(const QString &line) { service_log("%s", line.toUtf8().constData()); }

// The relay's settings file, from the data folder only: a file in a shared folder, which any
// program can write, could switch the service to polling a server of its own choosing.
HeraldConfig loadHeraldConfig(const ServiceConfig &c) {
    return load_herald_config({c.dataDir + QStringLiteral("/herald_proxy.env")}, logLine);
}
}  // namespace

CorvidHeadlessService::CorvidHeadlessService(ServiceConfig cfg, QObject *parent)
    : QObject(parent), config(std::move(cfg)), heraldConfig(loadHeraldConfig(config)) {
    service_log("starting");
    // The result is kept so the destructor shuts down only a bps that started.
    const int bpsError = bps_initialize();
    bpsInitialized = bpsError == BPS_SUCCESS;
    service_log("bps_initialize err=%d", bpsError);
    // The data folder is made before the token, events and notifier parts use it.
    corvid::make_private_folder(QFile::encodeName(config.dataDir).toStdString());
    invokeManager = new bb::system::InvokeManager(this);
    connect(invokeManager, &bb::system::InvokeManager::invoked, this, &CorvidHeadlessService::onInvoked);
    if (config.timeScale != 1.0) service_log("time scale %.3f (tick %d ms)", config.timeScale, config.scaled(1000));

    // Startup goes on without a token; the empty token is handed to the command socket as it is.
    auto tokenResult = corvid::load_or_create_service_token(config.dataDir.toStdString());
    if (tokenResult.token.empty())
        service_log("service token unavailable (%s); every command datagram will be dropped",
                    tokenResult.error.c_str());

    // Read once, before any part exists, and passed to both the notifier and the relay.
    const bool uiAlive = ui_alive_recent(config.dataDir);
    events = new ServiceEvents(config.dataDir, this);
    events->start();
    apply_notification_defaults_once(config.dataDir);
    onlineState = new NetworkOnlineState(config.onlineSwitch, this);

    summary = new HubSummaryNotifier(scaledTimings(config, heraldConfig), config.dataDir, uiAlive, this);
    calls = new CallAlerts(config, invokeManager, this);
    // Takes events->path(), so events must be built first.
    supervisor = new BackendSupervisor(config, events->path(), heraldMode(), this);
    // Runs before either mode starts, so only connections between the always-built parts are made
    // here; the relay's are added in startRelayMode.
    connectParts();
    tickTimer.setInterval(config.tickMs());
    connect(&tickTimer, &QTimer::timeout, this, &CorvidHeadlessService::onTick);

    // In relay mode no command socket is made and the token goes unused.
    if (heraldMode())
        startRelayMode(uiAlive);
    else
        startBackendMode(std::move(tokenResult.token));
}

CorvidHeadlessService::~CorvidHeadlessService() {
    if (bpsInitialized) bps_shutdown();
    bpsInitialized = false;
}

void CorvidHeadlessService::connectParts() {
    connect(events, &ServiceEvents::hubMessage, summary, &HubSummaryNotifier::addMessage);
    connect(events, &ServiceEvents::chatUnread, summary, &HubSummaryNotifier::addChatUnread);
    connect(events, &ServiceEvents::callUpdate, calls, &CallAlerts::applyCallUpdate);
    connect(supervisor, &BackendSupervisor::eventsFileKept, events, &ServiceEvents::skipToEnd);
    connect(supervisor, &BackendSupervisor::eventsFileEmptied, events, &ServiceEvents::restartFromTop);
    connect(events, &ServiceEvents::authState, supervisor, &BackendSupervisor::onAuthState);
    connect(onlineState, &NetworkOnlineState::reported, this, &CorvidHeadlessService::onOnlineReport);
}

void CorvidHeadlessService::startBackendMode(std::string token) {
    commandSocket = new CommandSocket(config.port, std::move(token), this);
    connect(commandSocket, &CommandSocket::commandLine, this, &CorvidHeadlessService::onCommandLine);
    // On a failed bind startFailed_ is set and tickTimer is never started.
    if (const int err = commandSocket->open()) {
        service_log("cannot run without the command port 127.0.0.1:%u (%s)%s; ending", unsigned(config.port),
                    std::strerror(err), err == EADDRINUSE ? ": another program holds it" : "");
        startFailed_ = true;
        return;
    }
    // The tick starts only once the port is bound.
    tickTimer.start();
}

void CorvidHeadlessService::startRelayMode(bool uiAlive) {
    service_log("herald mode enabled; ZUVov backend disabled");
    network = new QNetworkAccessManager(this);
    relay = new PushRelayClient(heraldConfig, config, network, logLine, this);
    connect(relay, &PushRelayClient::answered, events, &ServiceEvents::tailBackendEvents);
    connect(relay, &PushRelayClient::eventsArrived, summary, &HubSummaryNotifier::addRelayEvents);
    connect(relay, &PushRelayClient::uiAliveChanged, summary, &HubSummaryNotifier::setUiAlive);
    connect(relay, &PushRelayClient::pollDueWhileStopped, summary, &HubSummaryNotifier::dropGathered);
    connect(summary, &HubSummaryNotifier::summaryPosted, relay, &PushRelayClient::countHubSummary);
    // In relay mode tickTimer is not started here; this timer drives onTick instead, gated by
    // enabled.
    relayModeTickTimer.setInterval(config.scaled(750));
    connect(&relayModeTickTimer, &QTimer::timeout, this, &CorvidHeadlessService::onRelayModeTick);
    relayModeTickTimer.start();
    relay->start(uiAlive, onlineState->online());
}

void CorvidHeadlessService::setEnabled(bool on) {
    // enabled is also what onRelayModeTick checks before each tick.
    enabled = on;
    events->setEnabled(on);
    summary->setEnabled(on);
    supervisor->setEnabled(on);
}

void CorvidHeadlessService::onInvoked(const bb::system::InvokeRequest &request) {
    // The bus takes invocations from processes of this user only; target, URI and data
    // do not change what an action does.
    const QString action = request.action();
    service_log("invoked action=%s", action.toUtf8().constData());
    // STOP turns everything off: alerts, tick, relay, the backend and the summary state.
    if (action == QLatin1String(kActionStop)) {
        setEnabled(false);
        calls->setStopped(true);
        tickTimer.stop();
        if (relay) relay->stop();
        supervisor->release();
        summary->reset(true);
    } else if (action == QLatin1String(kActionStart)) {
        setEnabled(true);
        calls->setStopped(false);
        // The interface the call alert started answers the ringing call through this backend.
        if (calls->callAlertUp() && supervisor->running()) {
            service_log("START keeps the backend for the ringing call call_id=%lld",
                        static_cast<long long>(calls->alertedCallId()));
        } else {
            supervisor->release();
        }
        summary->reset(false);
        // Relay mode restarts the relay; backend mode restarts the tick if STOP had stopped it.
        if (relay)
            relay->restart();
        else if (!tickTimer.isActive())
            tickTimer.start();
    } else if (action == QLatin1String(kActionSystemStarted)) {
        setEnabled(true);
        calls->setStopped(false);
        if (relay)
            relay->resume();
        else if (!tickTimer.isActive())
            tickTimer.start();
    }
}

void CorvidHeadlessService::onCommandLine(const std::string &line) {
    setEnabled(true);
    // A line after STOP re-enables the service; the tick has to run again too, or the
    // backend it starts would be neither fed nor reaped.
    if (!tickTimer.isActive()) tickTimer.start();
    supervisor->handleCommandLine(line);
}

void CorvidHeadlessService::onTick() {
    // Driven by tickTimer in backend mode and by onRelayModeTick in relay mode; relay is set only
    // by startRelayMode.
    supervisor->reap();
    if (relay) relay->followUiAlive();
    supervisor->supervise();
    events->tailBackendEvents();
}

void CorvidHeadlessService::onRelayModeTick() {
    if (enabled) onTick();
}

// Pins the online state instead of following the network reports.
void CorvidHeadlessService::setNetworkOnline(bool online) { onlineState->pin(online); }

void CorvidHeadlessService::onOnlineReport(bool online) {
    // Online reports only reach the relay; without one they change nothing here.
    if (relay) relay->setOnline(online);
}

}  // namespace corvid::service
