#pragma once
// Calls as a part of the interface: the one tracked call (ActiveCallState), the call status
// toast with its "End" button, the state of the chat header's call button and the
// incoming-call dialog. The backend does the work ("call_start", "call_accept",
// "call_discard", "call_mute") and reports every change of a call as "call_update"; nothing
// here reads command replies.
//
// The part reads the open chat, the chat rows and the chat information through its context;
// what others must do for a call (open its chat, stop the voice player and recorder, draw the
// call button) goes out as signals. It keeps the foreground state from the context's
// foreground handler: in the background a ringing call opens no chat and no dialog until the
// interface comes back.
#include "calls/incoming_call_dialog.h"
#include "ui_kit/active_call_state.h"
#include "ui_kit/part_context.h"

#include <bb/system/SystemToast>
#include <bb/system/SystemUiResult>

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>

namespace bb::cascades {
class TapEvent;
}  // namespace bb::cascades
namespace bb::system {
class InvokeRequest;
}  // namespace bb::system

class CallsController : public QObject {
    Q_OBJECT
public:
    // Registers "call_update", "call_signaling" and "chat_info", the foreground and the login
    // loss with the context.
    explicit CallsController(PartContext &context, QObject *parent = nullptr);
    ~CallsController() override;

    const ActiveCallState &activeCall() const { return m_activeCall; }
    qint64 callDialogCallId() const { return m_dialog.callId(); }
    bb::system::SystemDialog *callDialog() const { return m_dialog.dialog(); }
    bb::system::SystemToast *callStatusToast() const { return m_callStatusToast; }

    // The "call_update" and "call_signaling" events.
    void handleCallUpdateEvent(const QVariantMap &event);
    void handleCallUpdateEvent(qint64 callId, qint64 userId, bool outgoing, const QString &state, qint64 chatId,
                               const QString &name, int code, const QString &message);
    void handleCallSignalingEvent(const QVariantMap &event);

    void updateCallStatusToast(qint64 callId, const QString &state, bool outgoing, const QString &name, int code,
                               const QString &message);
    QString callDisplayNameForUserId(qint64 userId) const;
    QString resolveCallDisplayName(qint64 chatId, qint64 userId, const QString &name) const;
    void showIncomingCallDialog(qint64 callId, qint64 userId, qint64 chatId, const QString &name);

    // A "corvid://call" invocation; false for any other URI (nothing done).
    bool handleCallInvocation(const bb::system::InvokeRequest &request);

public slots:
    void startOutgoingCallFromCurrentChat();
    void discardActiveCall();
    void toggleActiveCallMute();
    // Works out the call button of the open chat and reports it (chatCallButtonChanged).
    void updateChatCallButtonState();
    // The chat header's call button was tapped.
    void onChatCallTapped(bb::cascades::TapEvent *event = nullptr);
    void onCallStatusToastFinished(bb::system::SystemUiResult::Type result);

signals:
    // A call's chat is to be shown (a ringing call, a call invocation, the return to the
    // foreground with a call still ringing).
    void openChatRequested(qint64 chatId, const QString &titleHint);
    // An outgoing call starts: voice recording (without sending) and playback stop.
    void voicePlaybackMustStop();
    // The open chat's call button: shown for a private or secret chat, with the icon of the
    // program's folder that places a call or (with the chat's peer in the tracked call) ends
    // it; the icon is empty when the button is hidden.
    void chatCallButtonChanged(bool shown, const QUrl &icon);

private:
    void trackAnsweredCall(qint64 callId, qint64 userId, qint64 chatId, const QString &shownName);
    // The open chat's peer is the tracked call's party.
    bool inCallWithOpenChatPeer() const;
    // A call is tracked and the status toast stands for it: placed by the user, or answered
    // (a ringing incoming call has its dialog instead).
    bool trackedCallHasStatus() const;
    // The trimmed title of the chat's row in the chat list (empty when not listed).
    QString chatRowTitle(qint64 chatId) const;
    void hangUp();
    void onForeground(bool foreground);
    void onLoginLost();

    PartContext &m_context;
    ActiveCallState m_activeCall;
    bool m_background = false;

    QPointer<bb::system::SystemToast> m_callStatusToast;
    qint64 m_shownCallId = 0;
    QString m_shownState, m_shownName, m_shownMessage;
    int m_shownCode = 0;

    IncomingCallDialog m_dialog;
};
