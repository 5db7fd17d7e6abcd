// corvid-service: the headless service process.
#include <QCoreApplication>
#include <QDir>
#include <csignal>

#include "service_main/corvid_headless_service.h"

int main(int argc, char **argv) {
    // A write to the pipe of a backend that has just ended must not end the service.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    using namespace corvid::service;

    ServiceConfig config = ServiceConfig::fromEnvironment(QCoreApplication::applicationDirPath());
    const QString dataOverride = qEnvironmentVariable("CORVID_DATA_DIR");
    if (!dataOverride.isEmpty()) config.dataDir = QDir::cleanPath(QDir(dataOverride).absolutePath());

    new CorvidHeadlessService(config, &app);
    return app.exec();
}
