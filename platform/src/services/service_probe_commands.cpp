// Probe commands that reach the device services: deliver an invocation to
// this program, fire the low-memory signal, lock or unlock the device.

#include <bb/MemoryInfo.h>
#include <bps/navigator.h>

#include "corvid/platform/invoke_bus.h"
#include "corvid/probe/probe_registry.h"

namespace corvid::platform {

// Each handler reads its fields from the request object and returns okReply or errorReply.
void registerServiceProbeCommands() {
    using corvid::probe::errorReply;
    using corvid::probe::okReply;

    corvid::probe::registerCommand(QStringLiteral("deliverInvocation"), [](const QJsonObject& request) {
        bb::system::InvokeRequest r;
        // Without a target field the invocation is addressed to this program's own listening
        // target.
        r.setTarget(request.value(QStringLiteral("target")).toString(InvokeListener::instance()->target()));
        r.setAction(request.value(QStringLiteral("action")).toString());
        r.setMimeType(request.value(QStringLiteral("mime")).toString());
        r.setUri(QUrl(request.value(QStringLiteral("uri")).toString()));
        r.setData(request.value(QStringLiteral("data")).toString().toUtf8());
        r.setMetadata(request.value(QStringLiteral("metadata")).toObject().toVariantMap());
        r.setSource(bb::system::InvokeSource(QStringLiteral("probe"), -1));
        // An invocation is refused only when both action and URI are empty; every other field may
        // be blank.
        if (r.action().isEmpty() && r.uri().isEmpty())
            return errorReply(QStringLiteral("an invocation needs an action or a URI"));
        // The request is handed straight to this process's listener rather than sent over the bus.
        InvokeListener::instance()->deliverLocally(r);
        return okReply();
    });
    corvid::probe::registerCommand(QStringLiteral("lowMemory"), [](const QJsonObject& request) {
        // A missing level means LowPriority; values outside the Undefined to HighPriority range
        // are refused.
        const int level = request.value(QStringLiteral("level")).toInt(bb::LowMemoryWarningLevel::LowPriority);
        if (level < bb::LowMemoryWarningLevel::Undefined || level > bb::LowMemoryWarningLevel::HighPriority)
            return errorReply(QStringLiteral("unknown low-memory level"));
        fireLowMemory(bb::LowMemoryWarningLevel::Type(level));
        return okReply();
    });
    corvid::probe::registerCommand(QStringLiteral("setDeviceLock"), [](const QJsonObject& request) {
        // The type is checked because a non-number such as "1" would otherwise read as 0 and be
        // written as a real state.
        if (!request.value(QStringLiteral("state")).isDouble())
            return errorReply(QStringLiteral("\"state\" must be a number"));
        // Any number is written as it stands; navigator_get_device_lock_state returns it
        // unchanged.
        return setDeviceLockState(request.value(QStringLiteral("state")).toInt())
                   ? okReply()
                   : errorReply(QStringLiteral("cannot write the lock state"));
    });
}

}  // namespace corvid::platform
