#pragma once
// Calls as a part of the controller: the one tracked call (ActiveCallState), the call status
// toast with its "End" button, the chat header's call button and the incoming-call dialog.
// The backend does the work ("call_start", "call_accept", "call_discard", "call_mute") and
// reports every change of a call as "call_update"; nothing here reads command replies.
//
// A dialog the program closes itself (replaced by another call's, or its call ended) never
// declines its call: only the user's own choice sends a command.
#include "ui_kit/active_call_state.h"
#include "ui_kit/part_context.h"

#include <bb/system/SystemDialog>
#include <bb/system/SystemToast>
#include <bb/system/SystemUiResult>

#include <QObject>
#include <QPointer>
#include <QVariantMap>

namespace bb::cascades {
class Container;
class ImageView;
class TapHandler;
class TapEvent;
}  // namespace bb::cascades
namespace bb::system {
class InvokeRequest;
}  // namespace bb::system

class CallsController : public QObject {
    Q_OBJECT
public:
    class Host {
    public:
        virtual SendResult sendLine(const QString &line) = 0;
        // A new system toast of its own.
        virtual void showToast(const QString &text) = 0;
        virtual void appendLog(const QString &text) = 0;
        virtual qint64 currentChatId() const = 0;
        virtual QString currentChatType() const = 0;
        // The chat's "peer_user_id" in the chat info table (0 when not known).
        virtual qint64 peerUserIdOfChat(qint64 chatId) const = 0;
        // The first chat (in no particular order) whose "peer_user_id" is the user (0: none).
        virtual qint64 chatIdOfPeer(qint64 userId) const = 0;
        // The trimmed "title" of the chat's row in the chat list (empty when not listed).
        virtual QString chatRowTitle(qint64 chatId) const = 0;
        virtual void openChatById(qint64 chatId, const QString &titleHint) = 0;
        virtual bool backgroundMode() const = 0;
        // Voice recording and playback stop (recording without sending) before a call.
        virtual void stopVoice() = 0;
        virtual QString appDir() const = 0;
        // True when the invocation came from this package's own corvid-service.
        virtual bool invocationFromOwnService(const bb::system::InvokeRequest &request) const = 0;

    protected:
        ~Host() = default;
    };

    // The chat header's call button and the image inside it.
    struct Controls {
        bb::cascades::Container *chatCallButton = nullptr;
        bb::cascades::ImageView *chatCallIcon = nullptr;
        bb::cascades::TapHandler *chatCallTap = nullptr;
    };

    CallsController(Host &host, Controls controls, QObject *parent = nullptr);
    ~CallsController() override;

    // Registers "call_update", "call_signaling" and "chat_info", the foreground return and
    // the login loss.
    void registerWith(PartContext &context);

    const ActiveCallState &activeCall() const { return m_activeCall; }
    qint64 callDialogCallId() const { return m_callDialogCallId; }
    bb::system::SystemDialog *callDialog() const { return m_callDialog; }
    bb::system::SystemToast *callStatusToast() const { return m_callStatusToast; }

    // The "call_update" and "call_signaling" events.
    void handleCallUpdateEvent(const QVariantMap &event);
    void handleCallUpdateEvent(qint64 callId, qint64 userId, bool outgoing, const QString &state, qint64 chatId,
                               const QString &name, int code, const QString &message);
    void handleCallSignalingEvent(const QVariantMap &event);

    void startOutgoingCallFromCurrentChat();
    void discardActiveCall();
    void toggleActiveCallMute();

    void updateCallStatusToast(qint64 callId, const QString &state, bool outgoing, const QString &name, int code,
                               const QString &message);
    void updateChatCallButtonState();
    QString callDisplayNameForUserId(qint64 userId) const;
    QString resolveCallDisplayName(qint64 chatId, qint64 userId, const QString &name) const;
    void showIncomingCallDialog(qint64 callId, qint64 userId, qint64 chatId, const QString &name);

    // A "corvid://call" invocation; false for any other URI (nothing done).
    bool handleCallInvocation(const bb::system::InvokeRequest &request);

public slots:
    void onChatCallTapped(bb::cascades::TapEvent *event = nullptr);
    void onCallStatusToastFinished(bb::system::SystemUiResult::Type result);
    void onIncomingCallDialogFinished(bb::system::SystemUiResult::Type result);

private:
    // The open chat's peer is the tracked call's party.
    bool inCallWithOpenChatPeer() const;
    void hangUp();
    // Cancels and releases the dialog without sending anything for its call.
    void dropCallDialog();
    void onForeground(bool foreground);
    void onLoginLost();

    Host &m_host;
    Controls m_controls;
    ActiveCallState m_activeCall;

    QPointer<bb::system::SystemToast> m_callStatusToast;
    qint64 m_shownCallId = 0;
    QString m_shownState, m_shownName, m_shownMessage;
    int m_shownCode = 0;

    QPointer<bb::system::SystemDialog> m_callDialog;
    qint64 m_callDialogCallId = 0;
};
