/*
 * Turns the login screen's actions into command lines that go out through the part context, and
 * turns the backend's "code_info" and "td_error" events into toasts and log lines. The flag
 * m_resendAsked ties resendCode to the answer that comes next. It picks the "new code" wording for
 * the next code_info, and it is cleared when that answer arrives, when a resend-tagged error
 * arrives, or when a new phone number is sent. Each send shows "Not sent" when the context's
 * sendLine result is neither Sent nor Held.
 */
#include "app/login_flow.h"

#include "app/login_notices.h"
#include "event_link/command_lines.h"
#include "event_link/event_fields.h"
#include "event_link/extra_tags.h"
#include "login/login_screen.h"
#include "ui_kit/part_context.h"

#include <bb/cascades/textcontrols.h>

namespace {

// Sent and Held both count as taken. Any other result makes the callers show "Not sent".
bool delivered(SendResult result) { return result == SendResult::Sent || result == SendResult::Held; }

}  // namespace

LoginFlow::LoginFlow(PartContext &context) : QObject(nullptr), m_context(context) {}

void LoginFlow::sendPhone(bb::cascades::TextField *field) {
    m_context.appendLog(QStringLiteral("ui: send phone"));
    // With a null field the step is still logged, but nothing is sent or shown.
    if (!field) return;
    const QString number = login_phone_number(field->text());
    // The cleaned number is written back before the emptiness check, so input that cleans to
    // nothing leaves the field empty alongside the toast.
    field->setText(number);
    if (number.isEmpty()) {
        m_context.showToast(QStringLiteral("Enter phone (+E.164)"));
        return;
    }
    // A new number starts a new code: its delivery is the first, not a resent one.
    m_resendAsked = false;
    if (!delivered(m_context.sendLine(corvid::commandLine(corvid::Command::Phone, {number}))))
        m_context.showToast(QStringLiteral("Not sent"));
}

void LoginFlow::sendCode(const QString &code) {
    m_context.appendLog(QStringLiteral("ui: send code"));
    if (!delivered(m_context.sendLine(corvid::commandLine(corvid::Command::Code, {code}))))
        m_context.showToast(QStringLiteral("Not sent"));
}

void LoginFlow::resendCode() {
    m_context.appendLog(QStringLiteral("ui: resend code"));
    // Only a resend that was taken sets the flag. A refused resend leaves the flag as it was.
    if (delivered(m_context.sendLine(corvid::commandLine(corvid::Command::Resend))))
        m_resendAsked = true;
    else
        m_context.showToast(QStringLiteral("Not sent"));
}

void LoginFlow::sendPassword(const QString &password) {
    m_context.appendLog(QStringLiteral("ui: send password"));
    if (!delivered(m_context.sendLine(corvid::commandLine(corvid::Command::Password, {password}))))
        m_context.showToast(QStringLiteral("Not sent"));
}

void LoginFlow::handleCodeInfo(const QVariantMap &event) {
    const QString delivery = corvid::eventText(event, corvid::EventMember::Delivery);
    m_context.appendLog(QStringLiteral("[event] code_info delivery=%1").arg(delivery));
    // Example: delivery "sms" after a taken resend gives "New code sent via SMS", and without a
    // resend it gives "Code sent via SMS". The flag is cleared either way, so only the first
    // code_info after a resend gets the new-code wording.
    const QString toast = m_resendAsked ? code_resent_toast(delivery) : code_delivery_toast(delivery);
    m_resendAsked = false;
    // A blank delivery produces an empty toast, so the event is only logged.
    if (!toast.isEmpty()) m_context.showToast(toast);
}

void LoginFlow::handleTdError(const QVariantMap &event) {
    const TdErrorNotice error = read_td_error(corvid::eventText(event, corvid::EventMember::Json));
    // When the text is empty or holds no message, only a bare log line is written and the resend
    // flag stays set.
    if (error.message.isEmpty()) {
        m_context.appendLog(QStringLiteral("[event] td_error"));
        return;
    }
    // A refused resend is told as it is; the code the user has stays the one to type.
    if (corvid::extraHasTag(error.extra, corvid::RequestTag::Resend)) m_resendAsked = false;
    // Example: a failed SetPhone request shows its message even while authorized, because
    // concernsUser is set. An untagged error shows only while logged out.
    if (!error.textSend && !error.forward && (error.concernsUser || !m_context.isAuthorized()))
        m_context.showToast(error.message);
    m_context.appendLog(QStringLiteral("[event] td_error extra=%1 message=%2").arg(error.extra, error.message));
}
