#pragma once
// The login screen's actions (send the phone number, the code, a new code, the password) and
// what the backend tells the user about the login: how the code was delivered ("code_info";
// after "Resend code", how the new code comes) and its errors ("td_error"; while logged in only
// those about what the user did). A line that was not taken for sending leaves the fields as
// typed and says "Not sent".
#include <QObject>
#include <QVariantMap>

class PartContext;

namespace bb::cascades {
class TextField;
}

class LoginFlow : public QObject {
    Q_OBJECT
public:
    explicit LoginFlow(PartContext &context);

    // The number is cleaned in its field before it is sent (null field: nothing happens).
    void sendPhone(bb::cascades::TextField *phoneField);
    void sendCode(const QString &code);
    void resendCode();
    void sendPassword(const QString &password);

    // Run by the controller's dispatcher before the parts' handlers of these events.
    void handleCodeInfo(const QVariantMap &event);
    void handleTdError(const QVariantMap &event);

private:
    PartContext &m_context;
    // "Resend code" went out and its answer (new code information or an error) has not come.
    bool m_resendAsked = false;
};
