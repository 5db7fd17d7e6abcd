#include "service_main/network_online_state.h"

#include <QtGlobal>

#include "events_watch/link_change_watch.h"
#include "service_main/service_log.h"

// Qt 5.15 marks the bearer classes deprecated (Qt 6 drops them), yet they are Qt 5's only
// source of the online state; the warning is silenced for this one use.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
#include <QNetworkConfigurationManager>

namespace corvid::service {

namespace {

// With the kernel's link notices in hand, the manager's own poll (every 10 s by default, each one
// waking the service twice over) is only a safety net for changes the notices don't carry.
constexpr char kPollTimeoutVariable[] = "QT_BEARER_POLL_TIMEOUT";
constexpr char kSafetyNetPollMs[] = "600000";

}  // namespace

NetworkOnlineState::NetworkOnlineState(int pinnedAtStart, QObject *parent) : QObject(parent) {
    auto *links = new LinkChangeWatch(this);
    if (links->isOpen() && !qEnvironmentVariableIsSet(kPollTimeoutVariable))
        qputenv(kPollTimeoutVariable, kSafetyNetPollMs);
    auto *manager = new QNetworkConfigurationManager(this);
    connect(links, &LinkChangeWatch::changed, manager, &QNetworkConfigurationManager::updateConfigurations);
    connect(manager, &QNetworkConfigurationManager::onlineStateChanged, this, &NetworkOnlineState::onManagerReport);
    pinned_ = pinnedAtStart == 0 || pinnedAtStart == 1;
    online_ = pinned_ ? pinnedAtStart == 1 : manager->isOnline();
    logState();
}

QT_WARNING_POP

void NetworkOnlineState::logState() const { service_log("net isOnline=%d", online_ ? 1 : 0); }

void NetworkOnlineState::onManagerReport(bool online) {
    service_log("net onlineStateChanged=%d", online ? 1 : 0);
    if (!pinned_) online_ = online;
    logState();
    if (!pinned_) emit reported(online_);
}

void NetworkOnlineState::pin(bool online) {
    service_log("net onlineStateChanged=%d", online ? 1 : 0);
    pinned_ = true;
    online_ = online;
    logState();
    emit reported(online_);
}

}  // namespace corvid::service
