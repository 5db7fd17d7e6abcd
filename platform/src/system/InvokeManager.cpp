/*
 * Sends invocation requests and relays incoming ones. The constructor starts the process's shared
 * InvokeListener on the program's own target when one is configured and the listener is not yet
 * listening, then forwards its invoked signal. invoke chooses a route. A target known to the
 * program bus gets an InvokeDelivery started on the next event-loop turn; anything else is opened
 * externally at once. Either way the returned reply finishes asynchronously, so callers can
 * connect to it after invoke returns.
 */
#include <bb/system/InvokeManager.h>

#include "corvid/platform/invoke_bus.h"
#include "corvid/platform/paths.h"
#include "corvid/platform/system_ui.h"
#include "corvid/platform/trace.h"

#include <QFileInfo>
#include <QTimer>
#include <cstdio>

namespace bb::system {

using namespace corvid::platform;

InvokeManager::InvokeManager(QObject* parent) : QObject(parent) {
    registerSystemMetaTypes();
    registerSystemProbeCommands();
    InvokeListener* listener = InvokeListener::instance();
    const QString target = ownInvokeTarget();
    // The listener is shared, so only the first manager that finds it idle starts it; later
    // managers just connect.
    if (!target.isEmpty() && !listener->isListening()) {
        const QString error = listener->listen(target, dataDir());
        // A listen failure is only reported, and the manager can still send invocations.
        if (!error.isEmpty())
            std::fprintf(stderr, "platform: invocations for %s not received: %s\n", qPrintable(target),
                         qPrintable(error));
    }
    connect(listener, &InvokeListener::invoked, this, &InvokeManager::invoked);
}

InvokeManager::~InvokeManager() = default;

InvokeTargetReply* InvokeManager::invoke(const InvokeRequest& request) {
    // A request with neither target nor URI gets no reply object at all.
    if (request.target().isEmpty() && request.uri().isEmpty()) return nullptr;
    auto* reply = new InvokeTargetReply(this);
    QJsonObject fields = invocationTraceFields(request);
    if (!programForTarget(request.target()).isEmpty()) {
        fields.insert(QStringLiteral("route"), QStringLiteral("bus"));
        trace(QStringLiteral("invoke_sent"), fields);
        QString source = ownInvokeTarget();
        if (source.isEmpty())
            source = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).fileName();
        // Parented to the reply, so deleting the reply also removes a delivery still in progress.
        auto* delivery = new InvokeDelivery(request, dataDir(), programDir(), source, reply);
        connect(delivery, &InvokeDelivery::done, reply, [reply, delivery](bool ok, const QString& error) {
            // deleteLater because done is emitted by the delivery itself.
            delivery->deleteLater();
            reply->finishWith(ok ? InvokeReplyError::None : InvokeReplyError::NoTarget, ok ? 0 : 1, error);
        });
        // Starting on the next event-loop turn lets the caller connect to the reply before
        // finished can fire.
        QTimer::singleShot(0, delivery, &InvokeDelivery::start);
        return reply;
    }
    const QString error = openExternally(request);
    fields.insert(QStringLiteral("route"), QStringLiteral("external"));
    fields.insert(QStringLiteral("accepted"), error.isEmpty());
    trace(QStringLiteral("invoke_sent"), fields);
    // The external open has already happened, but finishing is still deferred so callers can
    // connect first.
    QTimer::singleShot(0, reply, [reply, error]() {
        reply->finishWith(error.isEmpty() ? InvokeReplyError::None : InvokeReplyError::NoTarget,
                          error.isEmpty() ? 0 : 1, error);
    });
    return reply;
}

}  // namespace bb::system
