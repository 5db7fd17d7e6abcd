// corvid-service: the headless service process.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <corvid/probe/probe.h>
#include <csignal>

#include "common/private_folder.h"
#include "service_main/corvid_headless_service.h"
#include "service_main/instance_lock.h"
#include "service_main/service_log.h"

int main(int argc, char **argv) {
    // A write to the pipe of a backend that has just ended must not end the service.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    using namespace corvid::service;

    ServiceConfig config = ServiceConfig::fromEnvironment(QCoreApplication::applicationDirPath());
    const QString dataOverride = qEnvironmentVariable("CORVID_DATA_DIR");
    if (!dataOverride.isEmpty()) config.dataDir = QDir::cleanPath(QDir(dataOverride).absolutePath());

    // A second service on one data folder would raise every alert twice.
    const std::string dataDir = QFile::encodeName(config.dataDir).toStdString();
    corvid::make_private_folder(dataDir);
    const InstanceLock lock = take_instance_lock(dataDir);
    if (lock.state == InstanceLock::HeldByAnother) {
        service_log("another corvid-service already runs on the data folder %s; this one ends", dataDir.c_str());
        return 1;
    }
    if (lock.state == InstanceLock::Failed) service_log("single-instance lock not taken (%s)", lock.error.c_str());

    auto *service = new CorvidHeadlessService(config, &app);
    if (service->startFailed()) return 1;
    // Tests answer the service's dialogs and lock the device through the probe socket.
    const QString probePath = qEnvironmentVariable("CORVID_SERVICE_CONTROL");
    if (!probePath.isEmpty()) {
        corvid::probe::registerCommand(QStringLiteral("setOnline"), [service](const QJsonObject &request) {
            if (!request.value(QStringLiteral("online")).isBool())
                return corvid::probe::errorReply(QStringLiteral("\"online\" must be true or false"));
            service->setNetworkOnline(request.value(QStringLiteral("online")).toBool());
            return corvid::probe::okReply();
        });
        QString error;
        if (!corvid::probe::startServer(probePath, &error))
            qWarning("service probe: cannot listen on %s: %s", qPrintable(probePath), qPrintable(error));
    }
    return app.exec();
}
