#pragma once
// The login screen as a part of the controller: the header with the menu button and the
// application's title, and the form (phone, code, password, their buttons) with the status
// line of the login below the last button. The controller connects the buttons to its login
// actions and writes the status through setStatus().
#include "ui_kit/look.h"

#include <QPointer>
#include <QString>

namespace bb::cascades {
class Button;
class Container;
class Label;
class TextField;
}  // namespace bb::cascades

// The number typed into the phone field as the backend reads it: digits of any script as
// ASCII digits and one leading "+"; everything else dropped.
QString login_phone_number(const QString &typed);

class LoginScreen : public ThemedPart {
public:
    // Builds the screen with the look's sizes and colours and registers itself with it.
    explicit LoginScreen(Look &look);

    // The screen's container; the controller places it in the scene, which then owns it.
    bb::cascades::Container *screen() const;

    void setStatus(const QString &text);
    void applyLook(const Look &look) override;

    // The form's controls, for the controller's actions and the probe's object names.
    bb::cascades::TextField *phoneField = nullptr;
    bb::cascades::TextField *codeField = nullptr;
    bb::cascades::TextField *passwordField = nullptr;
    bb::cascades::Button *phoneButton = nullptr;
    bb::cascades::Button *codeButton = nullptr;
    bb::cascades::Button *resendButton = nullptr;
    bb::cascades::Button *passwordButton = nullptr;
    bb::cascades::Label *statusLabel = nullptr;
    bb::cascades::Container *form = nullptr;
    bb::cascades::Container *headerBar = nullptr;
    bb::cascades::Label *titleLabel = nullptr;

private:
    QPointer<bb::cascades::Container> m_screen;
};
