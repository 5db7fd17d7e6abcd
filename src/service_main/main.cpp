// corvid-service: the headless service process.
#include <QCoreApplication>
#include <QDir>
#include <csignal>
#include <memory>

#include "common/app_paths.h"
#include "service_main/corvid_headless_service.h"
#include "service_main/invocation_listener.h"
#include "service_main/trace_notification_sink.h"

int main(int argc, char **argv) {
    // A write to the pipe of a backend that has just ended must not end the service.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    using namespace corvid::service;

    ServiceConfig config = ServiceConfig::fromEnvironment(QCoreApplication::applicationDirPath());
    const QString dataOverride = qEnvironmentVariable("CORVID_DATA_DIR");
    if (!dataOverride.isEmpty()) config.dataDir = QDir::cleanPath(QDir(dataOverride).absolutePath());

    auto sink = std::make_unique<TraceNotificationSink>(qEnvironmentVariable("CORVID_PLATFORM_TRACE"),
                                                        config.dataDir + QStringLiteral("/notification_settings.json"));
    auto *service = new CorvidHeadlessService(config, std::move(sink), &app);
    auto *invocations = new InvocationListener(&app);
    QObject::connect(invocations, &InvocationListener::invoked, service, &CorvidHeadlessService::onInvokedAction);
    invocations->listen(config.dataDir + QStringLiteral("/invoke.com.nimbo.corvid.service.sock"));
    return app.exec();
}
