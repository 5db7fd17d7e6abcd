#pragma once
// What the login's "code_info" and the backend's "td_error" events tell the user, decided
// without widgets: the controller's dispatcher shows and logs the result.
#include <QString>

// "Code sent via SMS" and the like for a "code_info" delivery (an unknown delivery is named as
// it came); empty when the delivery is blank.
QString code_delivery_toast(const QString &delivery);
// The same for the code that "Resend code" asked for: "New code sent via Call".
QString code_resent_toast(const QString &delivery);

// The error object a "td_error" event carries as JSON text ("message", "@extra").
struct TdErrorNotice {
    QString message;  // empty when the text holds no error object with a message
    QString extra;
    // A failure of a login step or of what the user sent or reacted with: the user is told
    // even while logged in.
    bool concernsUser = false;
    // A refused text send: the composer tells the user ("Message not sent: ...") and gives the
    // text back, so the error is only logged here.
    bool textSend = false;
    // A failed forward: the forward's own notice ("Forward failed: ...") tells the user, also
    // after the login was lost, so the error is only logged here.
    bool forward = false;
};
TdErrorNotice read_td_error(const QString &json);
