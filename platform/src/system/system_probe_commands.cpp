// Probe commands of the system services. They run on the GUI thread, like
// every probe command, and answer as a user would.

#include "corvid/platform/system_ui.h"
#include "corvid/probe/probe_registry.h"

#include <QJsonArray>

namespace corvid::platform {

void registerServiceProbeCommands();  // service_probe_commands.cpp

void registerSystemProbeCommands() {
    static bool done = false;
    if (done) return;
    done = true;
    using corvid::probe::errorReply;
    using corvid::probe::okReply;

    corvid::probe::registerCommand(QStringLiteral("listDialogs"), [](const QJsonObject&) {
        return okReply({{"open", describeOpenUis()}});
    });
    corvid::probe::registerCommand(QStringLiteral("answerDialog"), [](const QJsonObject& request) {
        const QString error = answerOpenUi(request);
        return error.isEmpty() ? okReply() : errorReply(error);
    });
    corvid::probe::registerCommand(QStringLiteral("answerPicker"), [](const QJsonObject& request) {
        QJsonObject answer = request;
        answer.insert(QStringLiteral("kind"), QStringLiteral("picker"));
        const QString error = answerOpenUi(answer);
        return error.isEmpty() ? okReply() : errorReply(error);
    });
    registerServiceProbeCommands();
}

}  // namespace corvid::platform
