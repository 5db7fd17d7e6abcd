/*
 * Registers the probe's "shell" command, which replies with a snapshot of the controller's status,
 * login, backend, poll and log state. When CORVID_UI_TEST_MODE is "1" it also registers
 * "shell_send". Both commands hold the controller through a QPointer and reply "no controller"
 * once it is destroyed.
 */
#include "app/shell_probe.h"

#include "app/command_line.h"
#include "app/controller.h"

#include <corvid/probe/probe_registry.h>

#include <QJsonArray>
#include <QPointer>

void register_shell_probe_commands(DuVezudOzoda &controller) {
    QPointer<DuVezudOzoda> self(&controller);
    corvid::probe::registerCommand(QStringLiteral("shell"), [self](const QJsonObject &) {
        if (!self) return corvid::probe::errorReply(QStringLiteral("no controller"));
        QJsonArray held;
        // Only each line's command word goes into the reply, so the phone numbers, codes and
        // passwords the held lines carry stay out of it.
        for (const QString &line : self->heldLoginLines()) held.append(command_word(line));
        QJsonArray waiting;
        for (const QString &line : self->linesWaitingForServiceProof()) waiting.append(command_word(line));
        return corvid::probe::okReply(QJsonObject{
            {"status", self->statusText()},
            {"serviceMode", self->serviceMode()},
            {"authorized", self->isAuthorized()},
            {"backendState", int(self->backendState())},
            {"retryCount", self->backendRetryCount()},
            {"heldLoginWords", held},
            {"serviceWaitingWords", waiting},
            {"pollInterval", self->currentPollInterval()},
            {"pollCountdown", self->pollActivityCountdown()},
            {"background", self->backgroundMode()},
            {"dataDir", self->dataDir()},
            {"log", self->logText()},
        });
    });
    // Sending arbitrary lines is for tests only.
    if (qgetenv("CORVID_UI_TEST_MODE") != "1") return;
    // Reached only when CORVID_UI_TEST_MODE is exactly "1". Any other value or an unset variable
    // leaves this command unregistered.
    corvid::probe::registerCommand(QStringLiteral("shell_send"), [self](const QJsonObject &request) {
        if (!self) return corvid::probe::errorReply(QStringLiteral("no controller"));
        // "lines": several lines in one turn of the event loop, before any scheduled start.
        QJsonArray results;
        // Each entry of "lines" is sent in array order, and its send result is stored as an int at
        // the same index. A missing or non-array "lines" gives an empty results array.
        for (const QJsonValue &line : request.value(QStringLiteral("lines")).toArray())
            results.append(int(self->sendLine(line.toString())));
        QJsonObject reply{{"results", results}};
        // "line" is sent after every entry of "lines", and its result goes under "result".
        if (request.contains(QStringLiteral("line")))
            reply.insert(QStringLiteral("result"),
                         int(self->sendLine(request.value(QStringLiteral("line")).toString())));
        return corvid::probe::okReply(reply);
    });
}
