/*
 * Keeps at most one system dialog for a ringing call and turns the user's choice into a backend
 * command. show() drops any other call's dialog first, then stores the call, caller, chat and
 * shown name as dynamic properties on the new dialog and connects its finished signal. onFinished
 * reads those properties back from the sender, so it needs nothing else to send "call_accept" or
 * "call_discard" and report an answer. drop() disconnects a dialog before releasing it, so a
 * dialog the program closes never reaches onFinished and sends nothing.
 */
#include "calls/incoming_call_dialog.h"

#include "event_link/command_lines.h"
#include "ui_kit/dialog_drop.h"

#include <bb/system/SystemUiButton>

using bb::system::SystemDialog;
using bb::system::SystemUiResult;

namespace {
// The dynamic property names under which show() stores the call's identity on the dialog and
// onFinished reads it back.
const char *kCallIdProperty = "call_id";
const char *kUserIdProperty = "call_user_id";
const char *kChatIdProperty = "call_chat_id";
const char *kNameProperty = "call_name";
}  // namespace

IncomingCallDialog::IncomingCallDialog(PartContext &context, QObject *parent) : QObject(parent), m_context(context) {}

IncomingCallDialog::~IncomingCallDialog() {
    if (m_dialog) {
        // The dialog is disconnected before it is deleted, so nothing it emits while being torn
        // down reaches this object.
        m_dialog->disconnect(this);
        delete m_dialog.data();
    }
}

void IncomingCallDialog::drop() {
    // Closed by the program: whatever the platform reports for it, it declines nothing.
    if (m_dialog) m_dialog->disconnect(this);
    dropDialog(m_dialog);
    m_callId = 0;
}

void IncomingCallDialog::show(qint64 callId, qint64 userId, qint64 chatId, const QString &shownName) {
    // Ids below 1 are not calls: no dialog is made, and an open dialog is left as it is.
    if (callId < 1) return;
    // Repeated updates for the call whose dialog is already open do nothing, so that dialog is not
    // shown a second time.
    if (m_dialog && m_callId == callId) return;
    drop();
    auto *dialog = new SystemDialog(QStringLiteral("Answer"), QStringLiteral("Decline"), this);
    dialog->setObjectName(QStringLiteral("incoming_call_dialog"));
    m_dialog = dialog;
    m_callId = callId;
    dialog->setTitle(QStringLiteral("Incoming call"));
    dialog->setBody(shownName.isEmpty() ? QStringLiteral("Incoming call") : QStringLiteral("From %1").arg(shownName));
    if (dialog->confirmButton()) dialog->confirmButton()->setLabel(QStringLiteral("Answer"));
    if (dialog->cancelButton()) dialog->cancelButton()->setLabel(QStringLiteral("Decline"));
    dialog->setProperty(kCallIdProperty, callId);
    dialog->setProperty(kUserIdProperty, userId);
    dialog->setProperty(kChatIdProperty, chatId);
    dialog->setProperty(kNameProperty, shownName);
    connect(dialog, &SystemDialog::finished, this, &IncomingCallDialog::onFinished);
    dialog->show();
}

void IncomingCallDialog::onFinished(SystemUiResult::Type result) {
    auto *dialog = qobject_cast<SystemDialog *>(sender());
    if (!dialog) return;
    // The open-dialog state is cleared only when the finished dialog is the one currently tracked.
    if (dialog == m_dialog) {
        m_dialog = nullptr;
        m_callId = 0;
    }
    const qint64 callId = dialog->property(kCallIdProperty).toLongLong();
    if (callId >= 1) {
        // Any result other than the confirm button, including a cancel, counts as a decline and
        // sends "call_discard".
        const bool answer = result == SystemUiResult::ConfirmButtonSelection;
        m_context.sendLine(
            corvid::commandLine(answer ? corvid::Command::CallAccept : corvid::Command::CallDiscard, {callId}));
        if (answer)
            emit answered(callId, dialog->property(kUserIdProperty).toLongLong(),
                          dialog->property(kChatIdProperty).toLongLong(), dialog->property(kNameProperty).toString());
    }
    // deleteLater, because the dialog is still the sender of the signal being handled.
    dialog->deleteLater();
}
