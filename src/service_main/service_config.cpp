/*
 * Builds one service process's settings from its environment and converts design times with
 * timeScale.
 */
#include "service_main/service_config.h"

#include <QDir>
#include <QtGlobal>

#include "common/app_paths.h"
#include "common/service_port.h"
#include "common/shared_settings.h"

namespace corvid::service {

int ServiceConfig::scaled(qint64 designMs) const {
    const double ms = double(designMs) * timeScale;
    if (ms <= 0) return 0;
    if (ms > 2147483647.0) return 2147483647;
    return int(ms + 0.5);
}

ServiceConfig ServiceConfig::fromEnvironment(const QString &appDir) {
    ServiceConfig c;
    c.appDir = appDir;
    c.dataDir = QString::fromStdString(corvid::app_data_dir_for(appDir.toStdString()));
    c.port = corvid::service_port_from_environment();
    bool ok = false;
    const double scale = qEnvironmentVariable("CORVID_SERVICE_TIME_SCALE").toDouble(&ok);
    // An unparsable scale, or one outside (0, 10], keeps 1.0.
    if (ok && scale > 0.0 && scale <= 10.0) c.timeScale = scale;
    const int testTick = qEnvironmentVariableIntValue("CORVID_SERVICE_TEST_TICK_MS", &ok);
    // A missing, unparsable or non-positive value leaves 0, and tickMs then falls back to the
    // scaled 1000 ms.
    if (ok && testTick > 0) c.testTickMs = testTick;
    const QByteArray online = qgetenv("CORVID_SERVICE_ONLINE");
    // Any other value, unset included, leaves -1, so the host's link state decides.
    if (online == "0" || online == "1") c.onlineSwitch = online == "1" ? 1 : 0;
    // Device paths live under CORVID_DEVICE_ROOT, by default a "device" folder beside the data folder.
    QString deviceRoot = qEnvironmentVariable("CORVID_DEVICE_ROOT");
    // cleanPath resolves the "..": a data folder of /a/b gives /a/device.
    if (deviceRoot.isEmpty()) deviceRoot = QDir::cleanPath(c.dataDir + QStringLiteral("/../device"));
    c.sharedSettingsDir = QDir::cleanPath(deviceRoot + QLatin1String(corvid::kSharedSettingsFolder));
    return c;
}

}  // namespace corvid::service
