#include "app/online_state_refresh.h"

#include "events_watch/link_change_watch.h"

#include <QtGlobal>

// Qt 5.15 marks the bearer classes deprecated (Qt 6 drops them), yet the network access manager
// still follows their online state; the warning is silenced for this one use.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
#include <QNetworkConfigurationManager>

namespace {

constexpr char kPollTimeoutVariable[] = "QT_BEARER_POLL_TIMEOUT";
constexpr char kSafetyNetPollMs[] = "600000";

}  // namespace

OnlineStateRefresh::OnlineStateRefresh(QObject *parent) : QObject(parent) {
    auto *links = new corvid::LinkChangeWatch(this);
    if (!links->isOpen()) {
        delete links;
        return;
    }
    if (!qEnvironmentVariableIsSet(kPollTimeoutVariable)) qputenv(kPollTimeoutVariable, kSafetyNetPollMs);
    auto *manager = new QNetworkConfigurationManager(this);
    connect(links, &corvid::LinkChangeWatch::changed, manager, &QNetworkConfigurationManager::updateConfigurations);
    m_followsLinkNotices = true;
}

QT_WARNING_POP
