#pragma once
// The test probe's command table. Every probe operation, whether it arrives as a
// JSON line on the CORVID_UI_CONTROL socket or from a C++ test in the same
// process, goes through dispatch(), so both paths behave the same.
//
// A request is a JSON object with "cmd": <name> plus the command's own fields.
// A reply always has "ok": bool; on failure it carries "error": <text>, on
// success whatever data the command returns.

#include <QJsonObject>
#include <QString>
#include <functional>

namespace corvid::probe {

using Handler = std::function<QJsonObject(const QJsonObject& request)>;

// Adds or replaces the handler for a command name. Handlers run on the GUI
// thread. A handler's reply without "ok" is treated as success.
void registerCommand(const QString& name, Handler h);

// Runs the named command. Unknown commands and requests without "cmd" give
// {"ok": false, "error": ...}.
QJsonObject dispatch(const QJsonObject& request);

// Helpers for handlers.
QJsonObject okReply(QJsonObject data = {});
QJsonObject errorReply(const QString& message);

}  // namespace corvid::probe
