/*
 * Tracks at most one call at a time in m_activeCall. That record is fed by the backend's
 * call_update events, by the user's taps on the chat call button and the status toast's "End"
 * button, and by call invocations. Commands go out through the context's sendLine, and each change
 * refreshes the status toast, the incoming-call dialog and the chat's call button. An outgoing
 * call is tracked with id 0 until its first update. An "End" chosen before that sets endRequested,
 * and the update that brings the id sends the hang-up. Ending states reset the record, and a lost
 * login clears everything.
 */
#include "calls/calls_controller.h"

#include "calls/call_texts.h"
#include "calls/own_service.h"
#include "event_link/command_lines.h"
#include "event_link/event_fields.h"
#include "ui_kit/info_tables.h"
#include "ui_kit/open_chat.h"
#include "ui_kit/value_maps.h"

#include <bb/system/InvokeRequest>
#include <bb/system/SystemToast>
#include <bb/system/SystemUiButton>

#include <QDir>

using bb::system::SystemToast;
using bb::system::SystemUiResult;
using corvid::Command;
using corvid::EventMember;

namespace {
const QString kPending = QStringLiteral("callStatePending");
const QString kHangingUp = QStringLiteral("callStateHangingUp");
const QString kDiscarded = QStringLiteral("callStateDiscarded");
const QString kError = QStringLiteral("callStateError");

// Names come from chats and users: a control character (a line break in a title) would break
// the one-line status and dialog texts, so each becomes a blank.
QString displayText(const QString &text) {
    // Control and format characters become blanks before trimming, so "Ann\nLee" reads "Ann Lee".
    QString out = text;
    for (QChar &c : out)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) c = QLatin1Char(' ');
    return out.trimmed();
}
}  // namespace

CallsController::CallsController(PartContext &context, QObject *parent)
    : QObject(parent), m_context(context), m_dialog(context) {
    // Event, foreground and login handlers are registered once here. Every call reaction starts
    // from one of them, from a user action or from an invocation.
    context.registerEventHandler(corvid::Event::CallUpdate,
                                 [this](const QVariantMap &event) { handleCallUpdateEvent(event); });
    context.registerEventHandler(corvid::Event::CallSignaling,
                                 [this](const QVariantMap &event) { handleCallSignalingEvent(event); });
    // Opening a chat asks for its info; the button follows its type and peer.
    context.registerEventHandler(corvid::Event::ChatInfo, [this](const QVariantMap &) { updateChatCallButtonState(); });
    context.registerForegroundHandler([this](bool foreground) { onForeground(foreground); });
    context.registerLoginResetHandler([this](bool) { onLoginLost(); });
    // A call answered in the dialog becomes the tracked call.
    connect(&m_dialog, &IncomingCallDialog::answered, this, &CallsController::trackAnsweredCall);
}

// The toast is created with this object as parent and deleted here. The QPointer is null if it is
// already gone.
CallsController::~CallsController() { delete m_callStatusToast.data(); }

// -- Events.

void CallsController::handleCallUpdateEvent(const QVariantMap &event) {
    const qint64 callId = corvid::eventInt64(event, EventMember::CallId);
    const qint64 userId = corvid::eventInt64(event, EventMember::UserId);
    const qint64 chatId = corvid::eventInt64(event, EventMember::ChatId);
    const bool outgoing = corvid::eventBool(event, EventMember::Outgoing);
    const QString state = corvid::eventText(event, EventMember::State);
    const int code = corvid::eventInt32(event, EventMember::Code);
    const QString message = corvid::eventText(event, EventMember::Message);
    const QString chatTitle = corvid::eventText(event, EventMember::ChatTitle).trimmed();
    // A chat title is preferred over the user name.
    const QString name = chatTitle.isEmpty() ? corvid::eventText(event, EventMember::UserName).trimmed() : chatTitle;
    const QString outgoingWord = outgoing ? QStringLiteral("true") : QStringLiteral("false");
    // Code and message are logged only when one of them is set, and the message is cut to 200
    // characters.
    if (code != 0 || !message.trimmed().isEmpty())
        m_context.appendLog(QStringLiteral("[event] call_update call_id=%1 user_id=%2 outgoing=%3 state=%4 code=%5 "
                                           "message=%6")
                                .arg(callId)
                                .arg(userId)
                                .arg(outgoingWord, state)
                                .arg(code)
                                .arg(message.left(200)));
    else
        m_context.appendLog(QStringLiteral("[event] call_update call_id=%1 user_id=%2 outgoing=%3 state=%4")
                                .arg(callId)
                                .arg(userId)
                                .arg(outgoingWord, state));
    handleCallUpdateEvent(callId, userId, outgoing, state, chatId, name, code, message);
}

void CallsController::handleCallSignalingEvent(const QVariantMap &event) {
    // Signaling is only logged, with its call id and payload length.
    m_context.appendLog(QStringLiteral("[event] call_signaling call_id=%1 b64_len=%2")
                            .arg(corvid::eventInt64(event, EventMember::CallId))
                            .arg(corvid::eventInt64(event, EventMember::B64Len)));
}

void CallsController::handleCallUpdateEvent(qint64 callId, qint64 userId, bool outgoing, const QString &state,
                                            qint64 chatId, const QString &name, int code, const QString &message) {
    // Updates without an id of at least 1 are ignored.
    if (callId < 1) return;
    const QString s = state.trimmed();
    ActiveCallState &call = m_activeCall;

    // Adopt the call when none is tracked or it is the tracked one.
    if (call.callId == 0 || call.callId == callId) {
        call.callId = callId;
        if (userId >= 1) call.peerUserId = userId;
        if (chatId >= 1) call.chatId = chatId;
        call.outgoing = outgoing;
        if (!s.isEmpty()) {
            const bool ending = s == kHangingUp || s == kDiscarded || s == kError;
            // Once hanging up, only an ending state replaces the state. A late "ready" after "End"
            // keeps the hanging-up state, and so the toast offers no second "End".
            if (call.callState != kHangingUp || ending) call.callState = s;
        }
        // The display name is worked out again on every update, from the name given, the chat
        // title or the peer's chat.
        call.peerName = resolveCallDisplayName(chatId, userId, name);
    }

    // A ringing incoming call in the foreground: its chat, then the dialog.
    if (!outgoing && s == kPending && !m_background) {
        const QString resolved = resolveCallDisplayName(chatId, userId, name);
        if (chatId >= 1) emit openChatRequested(chatId, resolved);
        showIncomingCallDialog(callId, userId, chatId, resolved);
    }

    if (s == kDiscarded || s == kError) {
        // The end of another call (one rung over the tracked call and left unanswered) does not
        // replace the status of the call that goes on; while the tracked call still rings,
        // unanswered, no status stands and the end is told.
        const bool tracked = call.callId == callId;
        // The end of the tracked call is always shown. The end of another call is shown only while
        // the tracked call has no status of its own.
        if (tracked || !trackedCallHasStatus()) {
            const QString shownName = tracked ? call.peerName : resolveCallDisplayName(chatId, userId, name);
            updateCallStatusToast(callId, s, outgoing, shownName, code, message);
        }
        // The pending end request is cleared on any call's end.
        call.endRequested = false;
        if (m_dialog.callId() == callId) m_dialog.drop();
        // The record is reset only after the toast has used its name.
        if (call.callId == callId) call.reset();
    }

    // "End" was chosen before the call had an id: hang up now that it has one.
    if (call.endRequested && call.callId == callId && isLiveCallState(s)) {
        call.endRequested = false;
        m_context.sendLine(corvid::commandLine(Command::CallDiscard, {callId}));
        // Marking the call as hanging up makes the guard above keep that state.
        call.callState = kHangingUp;
    }

    // An incoming ringing call shows no toast: the dialog stands for it.
    if (call.callId == callId && trackedCallHasStatus())
        updateCallStatusToast(callId, call.callState, call.outgoing, call.peerName, code, message);

    updateChatCallButtonState();
}

// -- Placing, ending, muting.

void CallsController::startOutgoingCallFromCurrentChat() {
    const qint64 chatId = m_context.openChat().currentChatId;
    // A chat id of 0 means no chat is open.
    if (chatId == 0) return;
    // A second call is refused while one has an id.
    if (m_activeCall.callId >= 1) {
        m_context.showToast(QStringLiteral("Call already active"));
        return;
    }
    const qint64 peer = m_context.infoTables().peerUserIdOfChat(chatId);
    if (peer < 1) {
        // The peer is unknown until the chat's info arrives. Asking for it leads, through the
        // ChatInfo handler, to a refreshed button.
        m_context.sendLine(corvid::commandLine(Command::ChatInfo, {chatId}));
        m_context.showToast(QStringLiteral("Call info not ready"));
        return;
    }
    // Voice playback is stopped before the call starts.
    emit voicePlaybackMustStop();
    ActiveCallState &call = m_activeCall;
    call.peerUserId = peer;
    call.chatId = chatId;
    call.outgoing = true;
    call.callState = kPending;
    call.muted = false;
    call.endRequested = false;
    call.peerName = resolveCallDisplayName(chatId, peer, QString());
    // The call has no id yet, so the toast is shown for id 0 and the first update adopts the id.
    m_context.sendLine(corvid::commandLine(Command::CallStart, {peer}));
    updateChatCallButtonState();
    updateCallStatusToast(0, call.callState, true, call.peerName, 0, QString());
}

void CallsController::hangUp() {
    // No id is checked here. Its callers reach it only with an id of at least 1.
    m_context.sendLine(corvid::commandLine(Command::CallDiscard, {m_activeCall.callId}));
    m_activeCall.callState = kHangingUp;
    updateChatCallButtonState();
    updateCallStatusToast(m_activeCall.callId, m_activeCall.callState, m_activeCall.outgoing, m_activeCall.peerName, 0,
                          QString());
}

void CallsController::discardActiveCall() {
    if (m_activeCall.callId < 1) {
        m_context.showToast(QStringLiteral("No active call"));
        return;
    }
    hangUp();
}

void CallsController::toggleActiveCallMute() {
    if (m_activeCall.callId < 1) {
        m_context.showToast(QStringLiteral("No active call"));
        return;
    }
    // The call is muted only when the backend says so, and it has no voice path: it refuses
    // "call_mute" (an answer the interface never sees). The entry keeps saying "Mute mic".
    m_context.sendLine(corvid::commandLine(Command::CallMute, {m_activeCall.callId, m_activeCall.muted ? 0 : 1}));
}

bool CallsController::inCallWithOpenChatPeer() const {
    const qint64 chatId = m_context.openChat().currentChatId;
    if (chatId == 0) return false;
    const qint64 peer = m_context.infoTables().peerUserIdOfChat(chatId);
    // Either a state or an id is enough, so an outgoing call still waiting for its id counts as
    // the call with this peer.
    return peer >= 1 && m_activeCall.peerUserId >= 1 && peer == m_activeCall.peerUserId &&
           (!m_activeCall.callState.isEmpty() || m_activeCall.callId >= 1);
}

bool CallsController::trackedCallHasStatus() const {
    const ActiveCallState &call = m_activeCall;
    // An incoming ringing call has no status, because the dialog stands for it.
    return !call.callState.isEmpty() && (call.outgoing || call.callState != kPending);
}

void CallsController::onChatCallTapped(bb::cascades::TapEvent *) {
    const OpenChat &chat = m_context.openChat();
    // The button acts only in a private-like chat.
    if (chat.currentChatId == 0 || !chat.isPrivateLike()) return;
    if (inCallWithOpenChatPeer()) {
        // A call started but still without an id cannot be hung up from the button.
        if (m_activeCall.callId >= 1)
            hangUp();
        else
            m_context.showToast(QStringLiteral("No active call"));
    } else {
        startOutgoingCallFromCurrentChat();
    }
    updateChatCallButtonState();
}

// -- The status toast.

void CallsController::updateCallStatusToast(qint64 callId, const QString &state, bool outgoing, const QString &name,
                                            int code, const QString &message) {
    const QString s = state.trimmed();
    const bool live = isLiveCallState(s);
    const QString n = name.trimmed();
    const bool failed = s == kError;
    // Code and message take part only in the error state.
    const int shownCode = failed ? code : 0;
    const QString shownMessage = failed ? message.trimmed() : QString();
    if (!m_callStatusToast) {
        m_callStatusToast = new SystemToast(this);
        m_callStatusToast->setObjectName(QStringLiteral("call_status_toast"));
        m_callStatusToast->button()->setLabel(QStringLiteral("End"));
        // The toast is made once and reused. Its finished signal routes "End" to
        // onCallStatusToastFinished.
        connect(m_callStatusToast.data(), &SystemToast::finished, this, &CallsController::onCallStatusToastFinished);
    }
    // An unchanged toast is not shown again, while an empty state is always shown.
    if (!s.isEmpty() && callId == m_shownCallId && s == m_shownState && n == m_shownName && shownCode == m_shownCode &&
        shownMessage == m_shownMessage)
        return;
    m_shownCallId = callId;
    m_shownState = s;
    m_shownName = n;
    m_shownCode = shownCode;
    m_shownMessage = shownMessage;
    m_callStatusToast->setBody(formatCallStatusToast(s, outgoing, n, shownCode, shownMessage));
    // Only live states keep the "End" button, and other states get an empty label.
    m_callStatusToast->button()->setLabel(live ? QStringLiteral("End") : QString());
    m_callStatusToast->show();
}

void CallsController::onCallStatusToastFinished(SystemUiResult::Type result) {
    if (!m_callStatusToast) return;
    // Only a button choice acts, and a plain dismissal does nothing.
    if (result != SystemUiResult::ButtonSelection && result != SystemUiResult::CustomButtonSelection) return;
    if (m_activeCall.callId < 1) {
        // The id arrives with the first update, which then sends the hang-up.
        m_activeCall.endRequested = true;
        m_callStatusToast->setBody(QStringLiteral("Ending call..."));
        m_callStatusToast->show();
        return;
    }
    // A call already hanging up is not sent a second discard.
    if (m_activeCall.callState == kHangingUp) return;
    hangUp();
}

// -- The call button.

void CallsController::updateChatCallButtonState() {
    const OpenChat &chat = m_context.openChat();
    const bool shown = chat.currentChatId != 0 && chat.isPrivateLike();
    if (!shown) {
        emit chatCallButtonChanged(false, QUrl());
        return;
    }
    // In a call with this chat's peer, the button shows the hang-up icon, and otherwise the call
    // icon.
    const QString icon = inCallWithOpenChatPeer() ? QStringLiteral("assets/osicons/call/ca_phone_missed.png")
                                                  : QStringLiteral("assets/osicons/call/icon_phone_ongoing.png");
    emit chatCallButtonChanged(true, QUrl::fromLocalFile(QDir(m_context.appDir()).absoluteFilePath(icon)));
}

// -- Names.

QString CallsController::chatRowTitle(qint64 chatId) const {
    return rowText(m_context.chatRow(chatId), rowkey::title).trimmed();
}

QString CallsController::callDisplayNameForUserId(qint64 userId) const {
    if (userId < 1) return QString();
    // A chat id of 0 means no chat with this user, so the name is empty.
    const qint64 chatId = m_context.infoTables().chatIdOfPeer(userId);
    return chatId == 0 ? QString() : displayText(chatRowTitle(chatId));
}

QString CallsController::resolveCallDisplayName(qint64 chatId, qint64 userId, const QString &name) const {
    // The order is the given name, then the chat's title, then the title of the peer's chat. An
    // empty name with chat 5 gives chat 5's title.
    const QString given = displayText(name);
    if (!given.isEmpty()) return given;
    if (chatId >= 1) {
        const QString title = displayText(chatRowTitle(chatId));
        if (!title.isEmpty()) return title;
    }
    return callDisplayNameForUserId(userId);
}

// -- The incoming-call dialog.

void CallsController::showIncomingCallDialog(qint64 callId, qint64 userId, qint64 chatId, const QString &name) {
    m_dialog.show(callId, userId, chatId, resolveCallDisplayName(chatId, userId, name));
}

// -- Invocations, the foreground, the login.

bool CallsController::handleCallInvocation(const bb::system::InvokeRequest &request) {
    const CallUri uri = parseCallUri(request.uri());
    // Returning false lets the caller treat the request as something other than a call.
    if (!uri.isCall) return false;
    QString autoAction = uri.autoAction;
    if (uri.autoUnknown) m_context.appendLog(QStringLiteral("ui: call invocation: unknown auto ignored"));
    // Answering or declining without the user's eyes is for the service's own dialog only.
    if (!autoAction.isEmpty() && !invocationFromOwnService(request, m_context.appDir())) {
        m_context.appendLog(
            QStringLiteral("ui: call invocation auto=%1 not from corvid-service: showing the call instead")
                .arg(autoAction));
        autoAction.clear();
    }
    // "decline" and "discard" both send the same discard command.
    const bool declining = autoAction == QLatin1String("decline") || autoAction == QLatin1String("discard");
    const bool background = m_background;
    // The chat is opened only in the foreground and when the call is not being declined.
    if (!background && !declining && uri.chatId >= 1)
        emit openChatRequested(uri.chatId, callDisplayNameForUserId(uri.userId));
    // A URI without a call id still counts as handled, but nothing is tracked.
    if (uri.callId < 1) {
        m_context.appendLog(QStringLiteral("ui: call invocation without a call id"));
        return true;
    }
    ActiveCallState &call = m_activeCall;
    // The invoked call replaces any call that was tracked before.
    call.callId = uri.callId;
    if (uri.userId >= 1) call.peerUserId = uri.userId;
    if (uri.chatId >= 1) call.chatId = uri.chatId;
    call.outgoing = false;
    call.callState = kPending;
    call.muted = false;
    updateChatCallButtonState();
    call.peerName = resolveCallDisplayName(uri.chatId, uri.userId, QString());
    // Any dialog for the same call is dropped before answering or declining, so it does not
    // linger.
    if (autoAction == QLatin1String("answer")) {
        if (m_dialog.callId() == uri.callId) m_dialog.drop();
        m_context.sendLine(corvid::commandLine(Command::CallAccept, {uri.callId}));
    } else if (declining) {
        if (m_dialog.callId() == uri.callId) m_dialog.drop();
        m_context.sendLine(corvid::commandLine(Command::CallDiscard, {uri.callId}));
    } else if (!background) {
        showIncomingCallDialog(uri.callId, uri.userId, uri.chatId, call.peerName);
    }
    return true;
}

// The user answered a call while another one was tracked (its dialog replaced the first's):
// the answered call is the one the status, the call button and "End call" follow.
void CallsController::trackAnsweredCall(qint64 callId, qint64 userId, qint64 chatId, const QString &shownName) {
    ActiveCallState &call = m_activeCall;
    // Invalid ids and the call already tracked change nothing.
    if (callId < 1 || call.callId == callId) return;
    call.reset();
    call.callId = callId;
    call.peerUserId = userId;
    call.chatId = chatId;
    call.outgoing = false;
    call.callState = kPending;
    call.peerName = shownName;
    updateChatCallButtonState();
}

void CallsController::onForeground(bool foreground) {
    m_background = !foreground;
    if (!foreground) return;
    const ActiveCallState &call = m_activeCall;
    // The dialog is shown again only for a tracked incoming call that still rings and has no
    // dialog up.
    if (call.callId < 1 || call.outgoing || call.callState != kPending || m_dialog.dialog()) return;
    if (call.chatId >= 1) emit openChatRequested(call.chatId, call.peerName);
    showIncomingCallDialog(call.callId, call.peerUserId, call.chatId, call.peerName);
}

void CallsController::onLoginLost() {
    // A lost login drops the dialog, the tracked call and the toast, and hides the button's call
    // state.
    m_dialog.drop();
    m_activeCall.reset();
    if (m_callStatusToast) m_callStatusToast->cancel();
    updateChatCallButtonState();
}
