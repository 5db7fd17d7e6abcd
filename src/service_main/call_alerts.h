#pragma once
// Incoming-call alerts: while the interface is not in front, a ringing call raises the Hub entry
// "nimbo_hub_call", a repeating dialog whose buttons invoke the interface to answer or decline,
// and an invocation that brings the interface forward on the call. While the device is locked
// the dialog and the invocation wait (checked every second, for at most 90 s).
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <bb/platform/NotificationDialog>

#include "service_main/service_config.h"

namespace bb::system {
class InvokeManager;
}

namespace corvid::service {

class CallAlerts : public QObject {
    Q_OBJECT
public:
    // Invocations go out through the service's `invokeManager`.
    CallAlerts(const ServiceConfig &config, bb::system::InvokeManager *invokeManager, QObject *parent = nullptr);

    // A "call_update" event.
    void applyCallUpdate(qint64 callId, qint64 chatId, qint64 userId, bool outgoing, const QString &state,
                         const QString &callerName);

    // A call was alerted and still rings (its dialog may be answered already, the answer on its
    // way through a starting interface): the backend must stay for it.
    // After the interface's STOP no ringing call is alerted until START (or the system start);
    // a call waiting for the device to be unlocked is let go. Ends of calls are still followed.
    void setStopped(bool stopped);

    bool callAlertUp() const { return incomingCallDialog_ || pendingCallId_ >= 1 || alertedCallId_ >= 1; }
    qint64 alertedCallId() const { return alertedCallId_; }

private:
    void postIncomingCallNotification(qint64 callId, qint64 chatId, qint64 userId, const QString &callerName);
    void showIncomingCallDialog(qint64 callId, qint64 chatId, qint64 userId, const QString &callerName);
    void bringUiToForegroundForIncomingCall(qint64 callId, qint64 chatId, qint64 userId);
    void dismissIncomingCallDialog();
    void clearPendingIncomingCall();
    void onPendingIncomingCallInvokeTick();
    bool isUiRunningActive() const;
    QString hubOpenPath() const;

    const ServiceConfig config_;
    bb::system::InvokeManager *const invokeManager_;
    QPointer<bb::platform::NotificationDialog> incomingCallDialog_;
    qint64 dialogCallId_ = 0;
    QString dialogCallerName_;
    QTimer pendingCallTimer_;
    qint64 pendingCallId_ = 0, pendingCallChatId_ = 0, pendingCallUserId_ = 0;
    qint64 pendingCallSince_ = 0;
    qint64 lastForegroundCallId_ = 0, lastForegroundInvokeAt_ = 0;
    qint64 alertedCallId_ = 0;
    bool stopped_ = false;
};

}  // namespace corvid::service
