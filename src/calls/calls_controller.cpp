#include "calls/calls_controller.h"

#include "calls/call_texts.h"
#include "ui_kit/dialog_drop.h"

#include <bb/cascades/container.h>
#include <bb/cascades/gestures.h>
#include <bb/cascades/imageview.h>
#include <bb/system/InvokeRequest>
#include <bb/system/SystemDialog>
#include <bb/system/SystemToast>
#include <bb/system/SystemUiButton>

#include <QDir>
#include <QUrl>

using bb::system::SystemDialog;
using bb::system::SystemToast;
using bb::system::SystemUiResult;

namespace {
const QString kPending = QStringLiteral("callStatePending");
const QString kHangingUp = QStringLiteral("callStateHangingUp");
const QString kDiscarded = QStringLiteral("callStateDiscarded");
const QString kError = QStringLiteral("callStateError");
const char *kCallIdProperty = "call_id";

// Names come from chats and users: a control character (a line break in a title) would break
// the one-line status and dialog texts, so each becomes a blank.
QString displayText(const QString &text) {
    QString out = text;
    for (QChar &c : out)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) c = QLatin1Char(' ');
    return out.trimmed();
}
}  // namespace

CallsController::CallsController(Host &host, Controls controls, QObject *parent)
    : QObject(parent), m_host(host), m_controls(controls) {
    if (m_controls.chatCallTap)
        connect(m_controls.chatCallTap, &bb::cascades::TapHandler::tapped, this, &CallsController::onChatCallTapped);
}

CallsController::~CallsController() {
    if (m_callDialog) {
        m_callDialog->disconnect(this);
        delete m_callDialog.data();
    }
    delete m_callStatusToast.data();
}

void CallsController::registerWith(PartContext &context) {
    context.registerEventHandler(corvid::Event::CallUpdate,
                                 [this](const QVariantMap &event) { handleCallUpdateEvent(event); });
    context.registerEventHandler(corvid::Event::CallSignaling,
                                 [this](const QVariantMap &event) { handleCallSignalingEvent(event); });
    // Opening a chat asks for its info; the button follows its type and peer.
    context.registerEventHandler(corvid::Event::ChatInfo, [this](const QVariantMap &) { updateChatCallButtonState(); });
    context.registerForegroundHandler([this](bool foreground) { onForeground(foreground); });
    context.registerLoginResetHandler([this](bool) { onLoginLost(); });
}

// -- Events.

void CallsController::handleCallUpdateEvent(const QVariantMap &event) {
    const qint64 callId = event.value(QStringLiteral("call_id")).toLongLong();
    const qint64 userId = event.value(QStringLiteral("user_id")).toLongLong();
    const qint64 chatId = event.value(QStringLiteral("chat_id")).toLongLong();
    const bool outgoing = event.value(QStringLiteral("outgoing")).toBool();
    const QString state = event.value(QStringLiteral("state")).toString();
    const int code = event.value(QStringLiteral("code")).toInt();
    const QString message = event.value(QStringLiteral("message")).toString();
    const QString chatTitle = event.value(QStringLiteral("chat_title")).toString().trimmed();
    const QString name =
        chatTitle.isEmpty() ? event.value(QStringLiteral("user_name")).toString().trimmed() : chatTitle;
    const QString outgoingWord = outgoing ? QStringLiteral("true") : QStringLiteral("false");
    if (code != 0 || !message.trimmed().isEmpty())
        m_host.appendLog(QStringLiteral("[event] call_update call_id=%1 user_id=%2 outgoing=%3 state=%4 code=%5 "
                                        "message=%6\n")
                             .arg(callId)
                             .arg(userId)
                             .arg(outgoingWord, state)
                             .arg(code)
                             .arg(message.left(200)));
    else
        m_host.appendLog(QStringLiteral("[event] call_update call_id=%1 user_id=%2 outgoing=%3 state=%4\n")
                             .arg(callId)
                             .arg(userId)
                             .arg(outgoingWord, state));
    handleCallUpdateEvent(callId, userId, outgoing, state, chatId, name, code, message);
}

void CallsController::handleCallSignalingEvent(const QVariantMap &event) {
    m_host.appendLog(QStringLiteral("[event] call_signaling call_id=%1 b64_len=%2\n")
                         .arg(event.value(QStringLiteral("call_id")).toLongLong())
                         .arg(event.value(QStringLiteral("b64_len")).toLongLong()));
}

void CallsController::handleCallUpdateEvent(qint64 callId, qint64 userId, bool outgoing, const QString &state,
                                            qint64 chatId, const QString &name, int code, const QString &message) {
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
            if (call.callState != kHangingUp || ending) call.callState = s;
        }
        call.peerName = resolveCallDisplayName(chatId, userId, name);
    }

    // A ringing incoming call in the foreground: its chat, then the dialog.
    if (!outgoing && s == kPending && !m_host.backgroundMode()) {
        const QString resolved = resolveCallDisplayName(chatId, userId, name);
        if (chatId >= 1) m_host.openChatById(chatId, resolved);
        showIncomingCallDialog(callId, userId, chatId, resolved);
    }

    if (s == kDiscarded || s == kError) {
        const QString shownName = call.callId == callId ? call.peerName : resolveCallDisplayName(chatId, userId, name);
        updateCallStatusToast(callId, s, outgoing, shownName, code, message);
        call.endRequested = false;
        if (m_callDialogCallId == callId) dropCallDialog();
        if (call.callId == callId) call.reset();
    }

    // "End" was chosen before the call had an id: hang up now that it has one.
    if (call.endRequested && call.callId == callId && isLiveCallState(s)) {
        call.endRequested = false;
        m_host.sendLine(QStringLiteral("call_discard %1").arg(callId));
        call.callState = kHangingUp;
    }

    // An incoming ringing call shows no toast: the dialog stands for it.
    if (call.callId == callId && !call.callState.isEmpty() && (call.outgoing || call.callState != kPending))
        updateCallStatusToast(callId, call.callState, call.outgoing, call.peerName, code, message);

    updateChatCallButtonState();
}

// -- Placing, ending, muting.

void CallsController::startOutgoingCallFromCurrentChat() {
    const qint64 chatId = m_host.currentChatId();
    if (chatId == 0) return;
    if (m_activeCall.callId >= 1) {
        m_host.showToast(QStringLiteral("Call already active"));
        return;
    }
    const qint64 peer = m_host.peerUserIdOfChat(chatId);
    if (peer < 1) {
        m_host.sendLine(QStringLiteral("chat_info %1").arg(chatId));
        m_host.showToast(QStringLiteral("Call info not ready"));
        return;
    }
    m_host.stopVoice();
    ActiveCallState &call = m_activeCall;
    call.peerUserId = peer;
    call.chatId = chatId;
    call.outgoing = true;
    call.callState = kPending;
    call.muted = false;
    call.endRequested = false;
    call.peerName = resolveCallDisplayName(chatId, peer, QString());
    m_host.sendLine(QStringLiteral("call_start %1").arg(peer));
    updateChatCallButtonState();
    updateCallStatusToast(0, call.callState, true, call.peerName, 0, QString());
}

void CallsController::hangUp() {
    m_host.sendLine(QStringLiteral("call_discard %1").arg(m_activeCall.callId));
    m_activeCall.callState = kHangingUp;
    updateChatCallButtonState();
    updateCallStatusToast(m_activeCall.callId, m_activeCall.callState, m_activeCall.outgoing, m_activeCall.peerName, 0,
                          QString());
}

void CallsController::discardActiveCall() {
    if (m_activeCall.callId < 1) {
        m_host.showToast(QStringLiteral("No active call"));
        return;
    }
    hangUp();
}

void CallsController::toggleActiveCallMute() {
    if (m_activeCall.callId < 1) {
        m_host.showToast(QStringLiteral("No active call"));
        return;
    }
    // The backend refuses "call_mute" (no voice path); the flag is the menu's word only.
    m_activeCall.muted = !m_activeCall.muted;
    m_host.sendLine(QStringLiteral("call_mute %1 %2").arg(m_activeCall.callId).arg(m_activeCall.muted ? 1 : 0));
}

bool CallsController::inCallWithOpenChatPeer() const {
    const qint64 chatId = m_host.currentChatId();
    if (chatId == 0) return false;
    const qint64 peer = m_host.peerUserIdOfChat(chatId);
    return peer >= 1 && m_activeCall.peerUserId >= 1 && peer == m_activeCall.peerUserId &&
           (!m_activeCall.callState.isEmpty() || m_activeCall.callId >= 1);
}

void CallsController::onChatCallTapped(bb::cascades::TapEvent *) {
    const QString type = m_host.currentChatType();
    if (m_host.currentChatId() == 0 || (type != QLatin1String("private") && type != QLatin1String("secret"))) return;
    if (inCallWithOpenChatPeer()) {
        if (m_activeCall.callId >= 1)
            hangUp();
        else
            m_host.showToast(QStringLiteral("No active call"));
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
    const int shownCode = failed ? code : 0;
    const QString shownMessage = failed ? message.trimmed() : QString();
    if (!m_callStatusToast) {
        m_callStatusToast = new SystemToast(this);
        m_callStatusToast->setObjectName(QStringLiteral("call_status_toast"));
        m_callStatusToast->button()->setLabel(QStringLiteral("End"));
        connect(m_callStatusToast.data(), &SystemToast::finished, this, &CallsController::onCallStatusToastFinished);
    }
    if (!s.isEmpty() && callId == m_shownCallId && s == m_shownState && n == m_shownName && shownCode == m_shownCode &&
        shownMessage == m_shownMessage)
        return;
    m_shownCallId = callId;
    m_shownState = s;
    m_shownName = n;
    m_shownCode = shownCode;
    m_shownMessage = shownMessage;
    m_callStatusToast->setBody(formatCallStatusToast(s, outgoing, n, shownCode, shownMessage));
    m_callStatusToast->button()->setLabel(live ? QStringLiteral("End") : QString());
    m_callStatusToast->show();
}

void CallsController::onCallStatusToastFinished(SystemUiResult::Type result) {
    if (!m_callStatusToast) return;
    if (result != SystemUiResult::ButtonSelection && result != SystemUiResult::CustomButtonSelection) return;
    if (m_activeCall.callId < 1) {
        // The id arrives with the first update, which then sends the hang-up.
        m_activeCall.endRequested = true;
        m_callStatusToast->setBody(QStringLiteral("Ending call..."));
        m_callStatusToast->show();
        return;
    }
    if (m_activeCall.callState == kHangingUp) return;
    hangUp();
}

// -- The call button.

void CallsController::updateChatCallButtonState() {
    if (!m_controls.chatCallButton || !m_controls.chatCallIcon) return;
    const QString type = m_host.currentChatType();
    const bool shown =
        m_host.currentChatId() != 0 && (type == QLatin1String("private") || type == QLatin1String("secret"));
    m_controls.chatCallButton->setVisible(shown);
    if (!shown) return;
    const QString icon = inCallWithOpenChatPeer() ? QStringLiteral("assets/osicons/call/ca_phone_missed.png")
                                                  : QStringLiteral("assets/osicons/call/icon_phone_ongoing.png");
    const QUrl url = QUrl::fromLocalFile(QDir(m_host.appDir()).absoluteFilePath(icon));
    if (m_controls.chatCallIcon->imageSource() != url) m_controls.chatCallIcon->setImageSource(url);
}

// -- Names.

QString CallsController::callDisplayNameForUserId(qint64 userId) const {
    if (userId < 1) return QString();
    const qint64 chatId = m_host.chatIdOfPeer(userId);
    return chatId == 0 ? QString() : displayText(m_host.chatRowTitle(chatId));
}

QString CallsController::resolveCallDisplayName(qint64 chatId, qint64 userId, const QString &name) const {
    const QString given = displayText(name);
    if (!given.isEmpty()) return given;
    if (chatId >= 1) {
        const QString title = displayText(m_host.chatRowTitle(chatId));
        if (!title.isEmpty()) return title;
    }
    return callDisplayNameForUserId(userId);
}

// -- The incoming-call dialog.

void CallsController::dropCallDialog() {
    // Closed by the program: whatever the platform reports for it, it declines nothing.
    if (m_callDialog) m_callDialog->disconnect(this);
    dropDialog(m_callDialog);
    m_callDialogCallId = 0;
}

void CallsController::showIncomingCallDialog(qint64 callId, qint64 userId, qint64 chatId, const QString &name) {
    if (callId < 1) return;
    if (m_callDialog && m_callDialogCallId == callId) return;
    dropCallDialog();
    auto *dialog = new SystemDialog(QStringLiteral("Answer"), QStringLiteral("Decline"), this);
    dialog->setObjectName(QStringLiteral("incoming_call_dialog"));
    m_callDialog = dialog;
    m_callDialogCallId = callId;
    dialog->setTitle(QStringLiteral("Incoming call"));
    const QString shown = resolveCallDisplayName(chatId, userId, name);
    dialog->setBody(shown.isEmpty() ? QStringLiteral("Incoming call") : QStringLiteral("From %1").arg(shown));
    if (dialog->confirmButton()) dialog->confirmButton()->setLabel(QStringLiteral("Answer"));
    if (dialog->cancelButton()) dialog->cancelButton()->setLabel(QStringLiteral("Decline"));
    dialog->setProperty(kCallIdProperty, callId);
    connect(dialog, &SystemDialog::finished, this, &CallsController::onIncomingCallDialogFinished);
    dialog->show();
}

void CallsController::onIncomingCallDialogFinished(SystemUiResult::Type result) {
    auto *dialog = qobject_cast<SystemDialog *>(sender());
    if (!dialog) return;
    if (dialog == m_callDialog) {
        m_callDialog = nullptr;
        m_callDialogCallId = 0;
    }
    const qint64 callId = dialog->property(kCallIdProperty).toLongLong();
    if (callId >= 1) {
        if (result == SystemUiResult::ConfirmButtonSelection)
            m_host.sendLine(QStringLiteral("call_accept %1").arg(callId));
        else
            m_host.sendLine(QStringLiteral("call_discard %1").arg(callId));
    }
    dialog->deleteLater();
}

// -- Invocations, the foreground, the login.

bool CallsController::handleCallInvocation(const bb::system::InvokeRequest &request) {
    const CallUri uri = parseCallUri(request.uri());
    if (!uri.isCall) return false;
    QString autoAction = uri.autoAction;
    if (uri.autoUnknown) m_host.appendLog(QStringLiteral("ui: call invocation: unknown auto ignored\n"));
    // Answering or declining without the user's eyes is for the service's own dialog only.
    if (!autoAction.isEmpty() && !m_host.invocationFromOwnService(request)) {
        m_host.appendLog(
            QStringLiteral("ui: call invocation auto=%1 not from corvid-service: showing the call instead\n")
                .arg(autoAction));
        autoAction.clear();
    }
    const bool declining = autoAction == QLatin1String("decline") || autoAction == QLatin1String("discard");
    const bool background = m_host.backgroundMode();
    if (!background && !declining && uri.chatId >= 1)
        m_host.openChatById(uri.chatId, callDisplayNameForUserId(uri.userId));
    if (uri.callId < 1) {
        m_host.appendLog(QStringLiteral("ui: call invocation without a call id\n"));
        return true;
    }
    ActiveCallState &call = m_activeCall;
    call.callId = uri.callId;
    if (uri.userId >= 1) call.peerUserId = uri.userId;
    if (uri.chatId >= 1) call.chatId = uri.chatId;
    call.outgoing = false;
    call.callState = kPending;
    call.muted = false;
    updateChatCallButtonState();
    call.peerName = resolveCallDisplayName(uri.chatId, uri.userId, QString());
    if (autoAction == QLatin1String("answer")) {
        if (m_callDialogCallId == uri.callId) dropCallDialog();
        m_host.sendLine(QStringLiteral("call_accept %1").arg(uri.callId));
    } else if (declining) {
        if (m_callDialogCallId == uri.callId) dropCallDialog();
        m_host.sendLine(QStringLiteral("call_discard %1").arg(uri.callId));
    } else if (!background) {
        showIncomingCallDialog(uri.callId, uri.userId, uri.chatId, call.peerName);
    }
    return true;
}

void CallsController::onForeground(bool foreground) {
    if (!foreground) return;
    const ActiveCallState &call = m_activeCall;
    if (call.callId < 1 || call.outgoing || call.callState != kPending || m_callDialog) return;
    if (call.chatId >= 1) m_host.openChatById(call.chatId, call.peerName);
    showIncomingCallDialog(call.callId, call.peerUserId, call.chatId, call.peerName);
}

void CallsController::onLoginLost() {
    dropCallDialog();
    m_activeCall.reset();
    if (m_callStatusToast) m_callStatusToast->cancel();
    updateChatCallButtonState();
}
