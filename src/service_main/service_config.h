#pragma once
// Settings of one service process, from its environment:
//   CORVID_SERVICE_PORT        UDP command port on 127.0.0.1 (default 47010)
//   CORVID_SERVICE_TIME_SCALE  factor for the long waits: the 1000 ms tick, restart waits,
//                              the summary's coalescing, minimum interval and detail wait
//                              (default 1; tests use e.g. 0.1). The 1200 ms kill grace time
//                              and the marker freshness limits are never scaled.
//   CORVID_SERVICE_ONLINE      "1" or "0" pins the online state for tests (network_online_state.h);
//                              unset: the host's link state decides
#include <QString>

#include "common/service_port.h"

namespace corvid::service {

struct ServiceConfig {
    quint16 port = corvid::kDefaultServicePort;
    double timeScale = 1.0;
    int testTickMs = 0;
    int onlineSwitch = -1;  // -1: not pinned; 0 or 1: pinned offline or online
    QString appDir;
    QString dataDir;
    QString sharedSettingsDir;  // the shared project folder with tg_api.env and friends

    int scaled(qint64 designMs) const;
    int tickMs() const { return testTickMs > 0 ? testTickMs : scaled(1000); }
    static ServiceConfig fromEnvironment(const QString &appDir);
};

}  // namespace corvid::service
