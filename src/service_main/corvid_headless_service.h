#pragma once
// The headless service: supervises one wirehost child fed from the UDP command socket (or, in
// push relay mode, polls the relay instead), tails the events file, and turns new messages into
// one Hub summary notification and ringing calls into call alerts. It builds those parts, wires
// them together and carries the platform's invocations and the tick to them.
#include <QObject>
#include <QTimer>
#include <string>

#include "service_main/herald_config.h"
#include "service_main/service_config.h"

namespace bb::system {
class InvokeManager;
class InvokeRequest;
}  // namespace bb::system

class QNetworkAccessManager;

namespace corvid::service {

class BackendSupervisor;
class CallAlerts;
class CommandSocket;
class HubSummaryNotifier;
class NetworkOnlineState;
class PushRelayClient;
class ServiceEvents;

class CorvidHeadlessService : public QObject {
    Q_OBJECT
public:
    // Starts receiving this program's invocations (target "com.nimbo.corvid.service") on the
    // platform's invocation bus.
    explicit CorvidHeadlessService(ServiceConfig config, QObject *parent = nullptr);
    // Shuts the platform services down; a running backend keeps running.
    ~CorvidHeadlessService() override;

    bool heraldMode() const { return heraldConfig.heraldMode(); }
    // Backend mode without its command port: the service must not run on (the interface would
    // find no service, or another program, there); the reason is logged.
    bool startFailed() const { return startFailed_; }

    // The test probe's "setOnline": pins the device's network state.
    void setNetworkOnline(bool online);

private:
    // START, STOP and the system start; any other action is only logged.
    void onInvoked(const bb::system::InvokeRequest &request);
    void onTick();
    // Push relay mode ticks on its own timer, and only while the service is started.
    void onRelayModeTick();
    void onOnlineReport(bool online);
    void onCommandLine(const std::string &line);
    void setEnabled(bool on);
    void connectParts();
    void startRelayMode(bool uiAlive);
    void startBackendMode(std::string token);

    const ServiceConfig config;
    const HeraldConfig heraldConfig;
    bb::system::InvokeManager *invokeManager = nullptr;
    bool bpsInitialized = false;
    NetworkOnlineState *onlineState = nullptr;
    ServiceEvents *events = nullptr;
    HubSummaryNotifier *summary = nullptr;
    CallAlerts *calls = nullptr;
    BackendSupervisor *supervisor = nullptr;
    CommandSocket *commandSocket = nullptr;    // backend mode
    QNetworkAccessManager *network = nullptr;  // push relay mode
    PushRelayClient *relay = nullptr;          // push relay mode
    QTimer tickTimer;
    QTimer relayModeTickTimer;
    bool enabled = true;
    bool startFailed_ = false;
};

}  // namespace corvid::service
