#pragma once
// Bookkeeping of the system UI that is open right now (toasts, dialogs, list
// dialogs, prompts, pickers, notification dialogs), so that a test can answer
// it in-process or through the probe ("answerDialog").
//
// An answer is a JSON object:
//   {"kind": "dialog"|"toast"|"list_dialog"|"prompt"|"picker"|"notification_dialog",  (optional: newest of any kind)
//    "result": "confirm"|"cancel"|"button"|"timeout"|"custom"|<number>,
//    "indices": [..] or "index": n   (list dialogs; notification dialog button),
//    "text": "..."                   (prompts),
//    "paths": [..]                   (pickers; absent or "cancel" cancels)}
// Answers take effect like a user's: the object closes at once and its
// finished signal follows on the event loop.

#include <bb/system/SystemUiResult.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

namespace corvid::platform {

class AnswerableUi {
public:
    virtual ~AnswerableUi() = default;
    virtual QString uiKind() const = 0;
    virtual QJsonObject uiDescription() const = 0;
    // Empty on success, else why the answer does not fit.
    virtual QString answerUi(const QJsonObject& answer) = 0;
};

void registerOpenUi(QObject* owner, AnswerableUi* ui);
void unregisterOpenUi(QObject* owner);

// Oldest first; each entry is the object's description plus "kind".
QJsonArray describeOpenUis();

// Answers the newest open object of answer["kind"] (of any kind when absent), and of
// answer["name"] (its object name) when given.
// Empty on success, else the error.
QString answerOpenUi(const QJsonObject& answer);

// Reads "result"; `fallback` when absent. Sets *ok to false on an unknown name.
bb::system::SystemUiResult::Type parseUiResult(const QJsonValue& v, bb::system::SystemUiResult::Type fallback,
                                               bool* ok);

// True when system UI should also appear as real windows (a widget
// application on a real display, not the offscreen or minimal platform).
bool desktopUiAvailable();

// Registers the metatypes of the system services' signal arguments, so queued
// and string-based connections carry them. Every system object calls it.
void registerSystemMetaTypes();

// Registers the probe commands of the system services: answerDialog,
// listDialogs, answerPicker, deliverInvocation, lowMemory, setDeviceLock.
// Safe to call more than once.
void registerSystemProbeCommands();

}  // namespace corvid::platform
