/*
 * Turns call_update events into alerts for ringing incoming calls. applyCallUpdate posts an inbox
 * notification for the call. With the device unlocked it also shows an answer/decline dialog and
 * invokes the interface on the call. With the device locked it stores the call, and a timer that
 * ticks every scaled second invokes the interface once the lock lifts, giving up after the scaled
 * 90 s wait. Ends of calls (discarded, error, ready) clear only the alerts recorded for that call
 * id in alertedCallId_, dialogCallId_ and pendingCallId_. setStopped blocks new alerts but leaves
 * the handling of ends running.
 */
#include "service_main/call_alerts.h"

#include "common/data_folder.h"

#include <bb/platform/Notification>
#include <bb/platform/NotificationDialog>
#include <bb/system/InvokeManager>
#include <bb/system/InvokeRequest>
#include <bps/navigator.h>

#include "common/marker_file.h"
#include "service_main/hub_open_request.h"
#include "service_main/service_log.h"
#include "service_main/service_names.h"
#include "service_main/ui_markers.h"

namespace corvid::service {

namespace {
// Not scaled: a second foreground invocation for the same call within 1500 ms of the first is
// skipped.
constexpr qint64 kForegroundRepeatGuardMs = 1500;
// How long a call found while the device is locked waits for an unlock; it passes through
// config_.scaled where it is used.
constexpr qint64 kPendingCallWaitMs = 90000;

QString callUri(qint64 callId, qint64 chatId, qint64 userId) {
    if (chatId >= 1)
        return QStringLiteral("corvid://call?chat_id=%1&call_id=%2&user_id=%3").arg(chatId).arg(callId).arg(userId);
    return QStringLiteral("corvid://call?call_id=%1&user_id=%2").arg(callId).arg(userId);
}

// One START request shape serves the notification, both dialog buttons and the direct foreground
// invocation; only the URI differs.
bb::system::InvokeRequest interfaceInvocation(const QString &uri) {
    bb::system::InvokeRequest request;
    request.setTarget(QString::fromLatin1(kInterfaceTarget));
    request.setAction(QStringLiteral("bb.action.START"));
    request.setMimeType(QStringLiteral("text/plain"));
    request.setUri(uri);
    return request;
}

// A name of only blanks counts as no name, so "  " gives the plain "Incoming call".
QString callBody(const QString &name) {
    const QString n = name.trimmed();
    return n.isEmpty() ? QStringLiteral("Incoming call") : QStringLiteral("Incoming call from %1").arg(n);
}

// Only the screen-locked and password-locked states count as locked; every other value, negative
// ones included, reads as unlocked here.
bool lockedState(int state) {
    return state == NAVIGATOR_DEVICE_LOCK_STATE_SCREEN_LOCKED || state == NAVIGATOR_DEVICE_LOCK_STATE_PASSWORD_LOCKED;
}
}  // namespace

CallAlerts::CallAlerts(const ServiceConfig &config, bb::system::InvokeManager *invokeManager, QObject *parent)
    : QObject(parent), config_(config), invokeManager_(invokeManager) {
    // The timer is only started when a call waits on a locked device; its interval follows the
    // config's time scale.
    pendingCallTimer_.setInterval(config_.scaled(1000));
    connect(&pendingCallTimer_, &QTimer::timeout, this, &CallAlerts::onPendingIncomingCallInvokeTick);
}

bool CallAlerts::isUiRunningActive() const { return ui_running_active(config_.dataDir); }

QString CallAlerts::hubOpenPath() const {
    return config_.dataDir + QLatin1Char('/') + QLatin1String(data_folder::kHubOpenRequest);
}

void CallAlerts::applyCallUpdate(qint64 callId, qint64 chatId, qint64 userId, bool outgoing, const QString &state,
                                 const QString &callerName) {
    // Ids below 1 are refused because 0 stands for "none" in every id field compared below.
    if (outgoing || callId < 1) return;
    if (state == QLatin1String("callStatePending")) {
        if (stopped_) {
            service_log("incoming call call_id=%lld not alerted: service stopped", static_cast<long long>(callId));
            return;
        }
        // With the interface in front no alert is raised and alertedCallId_ stays as it was.
        if (isUiRunningActive()) return;
        const int lockState = navigator_get_device_lock_state();
        const bool locked = lockedState(lockState);
        service_log("incoming call device_lock_state=%d locked=%d", lockState, locked ? 1 : 0);
        // The notification is posted in both lock states, and alertedCallId_ is set whatever
        // notify returned, so callAlertUp stays true until this call ends.
        postIncomingCallNotification(callId, chatId, userId, callerName);
        alertedCallId_ = callId;
        if (!locked) {
            showIncomingCallDialog(callId, chatId, userId, callerName);
            bringUiToForegroundForIncomingCall(callId, chatId, userId);
        } else {
            // Only one call can wait: a second pending call while locked overwrites the first and
            // restarts the 90 s wait.
            pendingCallId_ = callId;
            pendingCallChatId_ = chatId;
            pendingCallUserId_ = userId;
            pendingCallSince_ = corvid::wall_clock_ms();
            if (!pendingCallTimer_.isActive()) pendingCallTimer_.start();
        }
    } else if (state == QLatin1String("callStateDiscarded") || state == QLatin1String("callStateError") ||
               state == QLatin1String("callStateReady")) {
        // Each clear is tied to its own id, so the end of a different call leaves the current
        // alerts in place.
        if (callId == dialogCallId_) dismissIncomingCallDialog();
        if (callId == pendingCallId_) clearPendingIncomingCall();
        if (callId == alertedCallId_) alertedCallId_ = 0;
        // The inbox entry has one fixed key, so the end of any incoming call removes it, whichever
        // call posted it.
        const auto err = bb::platform::Notification::deleteFromInbox(QString::fromLatin1(kCallKey));
        if (err != bb::platform::NotificationError::None) service_log("hub delete err=%d key=%s", int(err), kCallKey);
    }
}

// Only the pending (locked) call is dropped on stop; an open dialog and alertedCallId_ stay until
// the call ends.
void CallAlerts::setStopped(bool stopped) {
    stopped_ = stopped;
    if (stopped && pendingCallId_ >= 1) clearPendingIncomingCall();
}

void CallAlerts::postIncomingCallNotification(qint64 callId, qint64 chatId, qint64 userId, const QString &callerName) {
    using namespace bb::platform;
    if (isUiRunningActive()) {
        service_log("hub notify(call) suppressed (UI active)");
        return;
    }
    const QString key = QString::fromLatin1(kCallKey);
    // Deleting before posting under the same key keeps at most one call entry in the inbox.
    Notification::deleteFromInbox(key);
    const qint64 now = corvid::wall_clock_ms();
    Notification notification(key);
    notification.setType(NotificationType::Default);
    notification.setTitle(QStringLiteral("Skylark"));
    notification.setBody(callBody(callerName));
    notification.setTimestamp(now);
    // With a chat, the open request names that chat; without one it names the chat list. A failed
    // write is only logged and the notification is still posted.
    const bool written = chatId >= 1
                             ? write_hub_open_request(hubOpenPath().toStdString(), "chat", chatId, 0, "call", now)
                             : write_hub_open_request(hubOpenPath().toStdString(), "chats", 0, 0, "call", now);
    if (!written) service_log("hub_open.env not written");
    notification.setInvokeRequest(interfaceInvocation(callUri(callId, chatId, userId)));
    // The notify result is logged and not acted on.
    const int err = int(notification.notify());
    service_log("notify(call) err=%d key=%s call_id=%lld", err, kCallKey, static_cast<long long>(callId));
}

void CallAlerts::showIncomingCallDialog(qint64 callId, qint64 chatId, qint64 userId, const QString &callerName) {
    using bb::platform::NotificationDialog;
    if (callId < 1) return;
    const QString name = callerName.trimmed();
    // A repeat update for the same call only refreshes the body when the name changed; the dialog
    // is not shown again.
    if (incomingCallDialog_ && dialogCallId_ == callId) {
        const QString body = callBody(name);
        if (incomingCallDialog_->body() != body) {
            incomingCallDialog_->setBody(body);
            dialogCallerName_ = name;
        }
        return;
    }
    // Only one dialog is up at a time; one for another call is cancelled first.
    if (incomingCallDialog_) dismissIncomingCallDialog();
    service_log("incoming_call dialog show call_id=%lld chat_id=%lld user_id=%lld", static_cast<long long>(callId),
                static_cast<long long>(chatId), static_cast<long long>(userId));
    // Parented to this object. incomingCallDialog_ is a QPointer, so it reads null once the dialog
    // is destroyed.
    auto *dialog = new NotificationDialog(this);
    incomingCallDialog_ = dialog;
    dialogCallId_ = callId;
    dialogCallerName_ = name;
    dialog->setTitle(QStringLiteral("Skylark"));
    dialog->setBody(callBody(name));
    dialog->setRepeat(true);
    const QString uri = callUri(callId, chatId, userId);
    // The "&auto=answer" or "&auto=decline" suffix tells the invoked interface which button was
    // pressed.
    dialog->appendButton(QStringLiteral("Answer"), interfaceInvocation(uri + QStringLiteral("&auto=answer")));
    dialog->appendButton(QStringLiteral("Decline"), interfaceInvocation(uri + QStringLiteral("&auto=decline")));
    // A pressed button has sent its invocation; the dialog is done.
    connect(dialog, &NotificationDialog::finished, this, [this, dialog] {
        // Only the dialog that is still current clears the shared fields; a replaced dialog
        // finishing late must not wipe the newer one's state.
        if (incomingCallDialog_ == dialog) {
            incomingCallDialog_ = nullptr;
            dialogCallId_ = 0;
            dialogCallerName_.clear();
        }
        dialog->deleteLater();
    });
    dialog->show();
}

void CallAlerts::dismissIncomingCallDialog() {
    if (incomingCallDialog_) {
        // Disconnecting first keeps the finished handler from running for this cancel; the fields
        // are reset below instead.
        incomingCallDialog_->disconnect(this);
        incomingCallDialog_->cancel();
        incomingCallDialog_->deleteLater();
    }
    // Reset even with no dialog, so the fields agree after the QPointer has gone null by itself.
    incomingCallDialog_ = nullptr;
    dialogCallId_ = 0;
    dialogCallerName_.clear();
}

void CallAlerts::bringUiToForegroundForIncomingCall(qint64 callId, qint64 chatId, qint64 userId) {
    const bool uiActive = isUiRunningActive();
    service_log("incoming call invoke attempt call_id=%lld chat_id=%lld user_id=%lld ui_active=%d",
                static_cast<long long>(callId), static_cast<long long>(chatId), static_cast<long long>(userId),
                uiActive ? 1 : 0);
    if (uiActive) return;
    const qint64 now = corvid::wall_clock_ms();
    // Example: invoked for call 5 at 10000 ms; a second request at 11000 (gap 1000) is skipped,
    // one at 11600 (gap 1600) goes ahead. Call id 0 is never guarded.
    if (callId >= 1 && callId == lastForegroundCallId_ && lastForegroundInvokeAt_ >= 1 &&
        now - lastForegroundInvokeAt_ < kForegroundRepeatGuardMs)
        return;
    lastForegroundCallId_ = callId;
    lastForegroundInvokeAt_ = now;
    // Unlike the notification, nothing is written when there is no chat.
    if (chatId >= 1 && !write_hub_open_request(hubOpenPath().toStdString(), "chat", chatId, 0, "call", now))
        service_log("hub_open.env not written");
    // invokeManager_ is used unchecked, so it must be non-null; the reply deletes itself once it
    // finishes.
    bb::system::InvokeTargetReply *reply = invokeManager_->invoke(interfaceInvocation(callUri(callId, chatId, userId)));
    if (!reply)
        service_log("invoke(call) returned null reply");
    else
        connect(reply, &bb::system::InvokeTargetReply::finished, reply, &QObject::deleteLater);
}

void CallAlerts::clearPendingIncomingCall() {
    // All zeros mean "no pending call"; the tick stops the timer by itself if it ever sees this
    // state while running.
    pendingCallId_ = pendingCallChatId_ = pendingCallUserId_ = 0;
    pendingCallSince_ = 0;
    if (pendingCallTimer_.isActive()) pendingCallTimer_.stop();
}

void CallAlerts::onPendingIncomingCallInvokeTick() {
    if (pendingCallId_ < 1) {
        pendingCallTimer_.stop();
        return;
    }
    // The interface came to the front by other means, so there is nothing left to invoke.
    if (isUiRunningActive()) {
        clearPendingIncomingCall();
        return;
    }
    // With scale 1, a call pending since t = 0 is dropped at the first tick after t = 90000 ms.
    if (pendingCallSince_ >= 1 && corvid::wall_clock_ms() - pendingCallSince_ > config_.scaled(kPendingCallWaitMs)) {
        service_log("pending incoming call invoke timeout call_id=%lld", static_cast<long long>(pendingCallId_));
        clearPendingIncomingCall();
        return;
    }
    const int lockState = navigator_get_device_lock_state();
    // A negative result is treated as still locked and tried again on the next tick.
    if (lockState < 0 || lockedState(lockState)) return;
    service_log("device unlocked -> invoke pending incoming call call_id=%lld", static_cast<long long>(pendingCallId_));
    // Only the invocation happens here; the dialog skipped while locked is not shown afterwards.
    bringUiToForegroundForIncomingCall(pendingCallId_, pendingCallChatId_, pendingCallUserId_);
    // Cleared after one attempt, whether or not the invocation got a reply.
    clearPendingIncomingCall();
}

}  // namespace corvid::service
