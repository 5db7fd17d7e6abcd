#pragma once
// Whether the device is online, for the service: Qt's network configuration manager follows the
// host's real link state through its bearer plugins. A stand-in switch pins the state for tests,
// so they do not depend on the links of the machine they run on: CORVID_SERVICE_ONLINE at start
// (ServiceConfig::onlineSwitch) and the test probe's "setOnline" later; once pinned, the
// manager's reports no longer move the state.
//
// Log lines: "net isOnline=%d" with the state at start and after every report;
// "net onlineStateChanged=%d" with each report itself (the manager's or the switch's).
#include <QObject>

namespace corvid::service {

class NetworkOnlineState : public QObject {
    Q_OBJECT
public:
    // `pinnedAtStart`: -1 follows the manager from the start, 0 or 1 pins offline or online.
    explicit NetworkOnlineState(int pinnedAtStart, QObject *parent = nullptr);

    bool online() const { return online_; }
    bool pinned() const { return pinned_; }

    // The stand-in switch: the state is `online` from now on, whatever the manager reports.
    void pin(bool online);

signals:
    // A report that set the state (also when it did not change it: each one counts as news
    // that the network is back, or gone).
    void reported(bool online);

private:
    void onManagerReport(bool online);
    void logState() const;

    bool online_ = true;
    bool pinned_ = false;
};

}  // namespace corvid::service
