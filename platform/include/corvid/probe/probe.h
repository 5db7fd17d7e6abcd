#pragma once
// The test probe: operations on the running UI for tests, by JSON request.
//
// When CORVID_UI_CONTROL names a path, the application listens there on a Unix
// socket: each line sent is one JSON request, each line back its reply. C++ tests
// in the same process call dispatch() (probe_registry.h) or call() with the same
// requests. Controls are found by object name ("name": "send_btn", the first
// visible one wins) or by a path of names ("path": ["chat_page", "send_btn"] or
// "chat_page/send_btn"), each name searched inside the previous one.
//
// Commands of the toolkit (others, such as dialogs and invocations, register
// themselves through registerCommand):
//   {"cmd":"tree"[,"name"|"path"][,"all":true]}  control tree: class, name, text,
//        visible, x/y (window), w/h, children; hidden controls without children
//        unless "all"; a text field that masks its text gives the text as drawn
//        (bullets) and "masked"
//   {"cmd":"model","name":LIST[,"first":F,"count":N]}  rows of a ListView's model (all, or a
//        slice), with "size", the rows shown and "firstVisible"
//   {"cmd":"tap","name":N} / {"cmd":"tap","x":X,"y":Y}
//   {"cmd":"longpress","name":N[,"ms":800]}
//   {"cmd":"drag","name":N,"dx":DX,"dy":DY[,"steps":8]}  press, moves, release
//   {"cmd":"type","name":N,"text":T[,"replace":true]}  answers the text as drawn
//   {"cmd":"scroll","name":LIST,"position":"end"|"beginning"} or "row":R
//   {"cmd":"signal","name":"thumbnail"|"fullscreen"|"invisible"|"asleep"|"awake"|
//        "aboutToQuit"|<registered by registerSignal>[,...arguments]}
//   {"cmd":"screenshot","path":FILE}             PNG of the window
//   {"cmd":"settle"}                             runs pending layout and events
// A control inside one row of a list: "list":LIST,"row":R beside the name or path (or alone
// for the row's item), e.g. {"cmd":"tap","list":"messages_list","row":3,"name":"msg_reply_box"};
// the row must be on screen.
// Lists over time (times are CLOCK_MONOTONIC milliseconds, as Python's time.monotonic()):
//   {"cmd":"watch","name":LIST}     starts (or restarts) recording the list's model changes
//        and the frames that paint it
//   {"cmd":"watched","name":LIST}   what was recorded, without running layout or events:
//        "changes" [{kind: added|removed|updated|block|reset|model_replaced, index, count,
//        size, at}], "frames" [{at, rows on screen, model size}], "size", "firstVisible"
//   {"cmd":"trigger","name":LIST,"row":R}  the row's "triggered" (as a tap on it), also while
//        the list is hidden
//   {"cmd":"fling","name":LIST[,"dy":-240][,"max_frames":N]}  scrolls dy pixels a frame
//        until the edge it moves to: per-frame milliseconds and first visible rows, binds,
//        items created

#include <QJsonObject>
#include <QString>
#include <functional>

#include "corvid/probe/probe_registry.h"

namespace bb::cascades {
class Control;
}

namespace corvid::probe {

// Registers the toolkit commands above (the Application does this).
void installToolkitCommands();
// The list commands ("trigger", "watch", "watched", "fling"); part of installToolkitCommands.
void installListCommands();

// An application signal owned elsewhere (for example the low-memory monitor):
// {"cmd":"signal","name":name,...} runs `fire` with the request.
void registerSignal(const QString& name, std::function<void(const QJsonObject& request)> fire);

// The socket: started by the Application when CORVID_UI_CONTROL is set.
bool startServer(const QString& path, QString* error = nullptr);
void startServerFromEnvironment();
void stopServer();

// In-process shortcut: dispatch({"cmd": cmd, ...args}).
QJsonObject call(const QString& cmd, QJsonObject args = {});

// Finds a control as the commands do (null when none).
bb::cascades::Control* findControl(const QJsonObject& request);

}  // namespace corvid::probe
