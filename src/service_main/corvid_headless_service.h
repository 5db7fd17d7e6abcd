#pragma once
// The headless service: supervises one wirehost child fed from the UDP command socket,
// tails the events file and turns new messages into one Hub summary notification.
#include <QObject>
#include <QPointer>
#include <bb/platform/NotificationDialog>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <string>

#include "common/events_tail.h"
#include "service_main/backend_child.h"
#include "service_main/herald_config.h"
#include "service_main/hub_summary.h"
#include "service_main/service_config.h"

namespace bb::system {
class InvokeManager;
class InvokeRequest;
}  // namespace bb::system

class EventsFileWatch;
class QNetworkAccessManager;

namespace corvid::service {

class PushRelayClient;

constexpr const char *kActionStart = "com.nimbo.corvid.service.START";
constexpr const char *kActionStop = "com.nimbo.corvid.service.STOP";
constexpr const char *kActionSystemStarted = "bb.action.system.STARTED";
constexpr const char *kSummaryKey = "nimbo_hub_summary";
constexpr const char *kCallKey = "nimbo_hub_call";
constexpr const char *kInterfaceTarget = "com.nimbo.corvid";
constexpr int kMaxPendingCommandLines = 200;

class CorvidHeadlessService : public QObject {
    Q_OBJECT
public:
    // Starts receiving this program's invocations (target "com.nimbo.corvid.service") on the
    // platform's invocation bus.
    explicit CorvidHeadlessService(ServiceConfig config, QObject *parent = nullptr);
    ~CorvidHeadlessService() override;

    bool commandSocketOpen() const { return cmdSocketFd != -1; }
    bool heraldMode() const { return heraldConfig.heraldMode(); }

    // The device's network state (the platform's online signal; the test probe's "setOnline").
    void setNetworkOnline(bool online);

private slots:
    // START, STOP and the system start; any other action is only logged.
    void onInvoked(const bb::system::InvokeRequest &request);
    void onTick();
    void onCmdSocketActivated(int);
    void onNotifyTimer();
    void onPendingIncomingCallInvokeTick();
    void onEventsTailTick();

private:
    // An event line longer than this is dropped; the events read here are short.
    static constexpr size_t kMaxEventLineBytes = 1u << 20;

    // command socket and supervision
    void openCommandSocket();
    void drainCmdSocket();
    void handleCommandLine(const std::string &line);
    void startBackend();
    void stopBackend();
    void flushPendingLines();
    bool forwardLine(const std::string &line);
    void reapBackend();
    void applyRestartRule(int exitCode);
    std::vector<std::string> buildBackendEnvironment();
    void queueLine(const std::string &line, bool atFront = false);

    // events and summaries
    void tailBackendEvents();
    // The watch on the events file: a change reads it at once (changes that come while a
    // read is queued fold into it); the tick stays as the fallback, but skips a file that
    // was missing until the watch reports a change.
    void startEventsWatch();
    void readEventsSoon();
    void handleEventLine(const std::string &line, int &uiActiveCache);
    bool isUiRunningActive() const;
    bool isUiAliveRecent() const;
    void armNotifyTimer();
    void postSummary(const QString &body, qint64 timestampSec);
    void clearSummary();
    void deleteSummaryFromHub();
    void applyNotificationDefaultsOnce();

    // incoming-call alerts (service_calls.cpp)
    void applyCallUpdate(qint64 callId, qint64 chatId, qint64 userId, bool outgoing, const QString &state,
                         const QString &callerName);
    void postIncomingCallNotification(qint64 callId, qint64 chatId, qint64 userId, const QString &callerName);
    void showIncomingCallDialog(qint64 callId, qint64 chatId, qint64 userId, const QString &callerName);
    void bringUiToForegroundForIncomingCall(qint64 callId, qint64 chatId, qint64 userId);
    void dismissIncomingCallDialog();
    void clearPendingIncomingCall();
    // A call was alerted and still rings (its dialog may be answered already, the answer on its
    // way through a starting interface): the backend must stay for it.
    bool callAlertUp() const { return incomingCallDialog || pendingCallId >= 1 || alertedCallId >= 1; }

    QString dataPath(const char *name) const;

    // push relay mode: the client polls; the service ticks on its own timer while started.
    void startHeraldMode();
    void onRelayUiAliveChanged(bool alive);
    void onRelayPollDueWhileStopped();
    void enqueueHeraldNotification(quint64 count);

    ServiceConfig config;
    HeraldConfig heraldConfig;
    bb::system::InvokeManager *invokeManager = nullptr;
    std::string token;

    BackendChild backend;
    qint64 restartAttempts = 0;
    qint64 nextStartAt = 0;
    qint64 backendStartedAt = 0;
    QTimer tickTimer;
    QTimer notifyTimer;
    int cmdSocketFd = -1;
    QSocketNotifier *cmdSocketNotifier = nullptr;
    bool enabled = true;
    bool backendWanted = false;
    std::deque<std::string> pendingCommandLines;

    corvid::EventsTail eventsTail;
    EventsFileWatch *eventsWatch = nullptr;
    bool eventsReadQueued = false;
    bool eventsFileMissing = false;
    HubSummary summary;
    bool uiAlive = false;

    QPointer<bb::platform::NotificationDialog> incomingCallDialog;
    qint64 dialogCallId = 0;
    QString dialogCallerName;
    QTimer pendingCallTimer;
    qint64 pendingCallId = 0, pendingCallChatId = 0, pendingCallUserId = 0;
    qint64 pendingCallSince = 0;
    qint64 lastForegroundCallId = 0, lastForegroundInvokeAt = 0;
    qint64 alertedCallId = 0;

    // push relay mode
    QNetworkAccessManager *networkAccessManager = nullptr;
    PushRelayClient *relay = nullptr;
    QTimer eventsTailTimer;
};

}  // namespace corvid::service
