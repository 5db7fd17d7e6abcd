/*
 * Builds the login screen's control tree and normalises what is typed as a phone number. The
 * constructor lays out a header bar (menu button, title) above a centred form. It registers the
 * screen with the look, whose applyLook later recolours the header, title and status line.
 * setStatus only replaces the status text.
 */
#include "login/login_screen.h"
#include "ui_kit/layout_helpers.h"

#include "login/login_screen_names.h"
#include "ui_kit/ui_scale.h"

#include <bb/cascades/button.h>
#include <bb/cascades/color.h>
#include <bb/cascades/container.h>
#include <bb/cascades/label.h>
#include <bb/cascades/layouts.h>
#include <bb/cascades/textcontrols.h>

using namespace bb::cascades;

namespace {

Button *login_button(const QString &text, const QString &name) {
    auto *button = new Button();
    button->setText(text);
    button->setObjectName(name);
    button->setHorizontalAlignment(HorizontalAlignment::Fill);
    return button;
}

TextField *login_field(const QString &hint, const QString &name) {
    auto *field = new TextField();
    field->setHintText(hint);
    field->setObjectName(name);
    field->setHorizontalAlignment(HorizontalAlignment::Fill);
    return field;
}

// The status line is quieter than the form's text in either theme.
unsigned status_colour(const Look &look) { return look.darkTheme() ? 0xFFB0B0B0u : 0xFF666666u; }

}  // namespace

// Trace: " +1 (555) 0123" is trimmed, the leading "+" kept, the parentheses and spaces dropped,
// giving "+15550123".
QString login_phone_number(const QString &typed) {
    QString number;
    for (const QChar c : typed.trimmed()) {
        // Digits of any script are sent as ASCII digits: the backend reads ASCII only.
        if (c.isDigit() && c.digitValue() >= 0) {
            number.append(QChar('0' + c.digitValue()));
        } else if (c == QLatin1Char('+') && number.isEmpty()) {
            number.append(c);
        }
    }
    return number;
}

LoginScreen::LoginScreen(Look &look) {
    const float uiScale = look.uiScale();
    // The metrics' width m.W caps the form's width below.
    const ScreenMetrics m = screen_metrics(uiScale);
    m_screen = new Container();
    m_screen->setObjectName(QStringLiteral("login_screen"));
    m_screen->setLayout(stack_layout(LayoutOrientation::TopToBottom));

    phoneField = login_field(QStringLiteral("Phone (+E.164)"), loginname::phoneField);
    codeField = login_field(QStringLiteral("Code"), loginname::codeField);
    passwordField = login_field(QStringLiteral("2FA password"), loginname::passwordField);
    // Whoever sees the screen must not read the password off it.
    passwordField->setInputMode(TextFieldInputMode::Password);
    phoneButton = login_button(QStringLiteral("Send phone"), loginname::phoneButton);
    codeButton = login_button(QStringLiteral("Send code"), loginname::codeButton);
    resendButton = login_button(QStringLiteral("Resend code"), loginname::resendButton);
    passwordButton = login_button(QStringLiteral("Send password"), loginname::passwordButton);

    // The login's progress ("Auth: WaitCode", backend errors) belongs to the form it is about.
    statusLabel = new Label();
    statusLabel->setObjectName(loginname::statusLabel);
    statusLabel->setTextFormat(TextFormat::Plain);
    statusLabel->setMultiline(true);
    statusLabel->setMinWidth(0);
    statusLabel->setHorizontalAlignment(HorizontalAlignment::Center);
    statusLabel->textStyle()->setFontSize(FontSize::PercentageValue);
    // The font size is a percentage of the normal size scaled by the UI scale; at uiScale 1.5 it
    // is 120 %.
    statusLabel->textStyle()->setFontSizeValue(80.0f * uiScale);
    statusLabel->textStyle()->setTextAlign(TextAlign::Center);
    statusLabel->setTopMargin(14.0f * uiScale);
    // The colour comes from status_colour here and in applyLook, so a theme change keeps the same
    // rule.
    statusLabel->textStyle()->setColor(Color::fromARGB(status_colour(look)));

    headerBar = look.makeHeaderBar();
    headerBar->setObjectName(QStringLiteral("login_header"));
    headerBar->add(look.makeMenuButton());
    titleLabel = new Label();
    titleLabel->setObjectName(QStringLiteral("login_title"));
    titleLabel->setTextFormat(TextFormat::Plain);
    titleLabel->setText(QStringLiteral("Nimbo"));
    titleLabel->setVerticalAlignment(VerticalAlignment::Center);
    titleLabel->textStyle()->setColor(Color::fromARGB(look.color(ThemeRole::Text)));
    set_quota(titleLabel, 1);
    headerBar->add(titleLabel);
    m_screen->add(headerBar);

    // The dock layout lets the form be centred both ways within the space under the header.
    auto *body = new Container(m_screen);
    body->setObjectName(QStringLiteral("login_body"));
    body->setLayout(new DockLayout());
    set_quota(body, 1);
    body->setHorizontalAlignment(HorizontalAlignment::Fill);
    body->setVerticalAlignment(VerticalAlignment::Fill);

    form = new Container(body);
    form->setObjectName(QStringLiteral("login_form"));
    form->setLayout(stack_layout(LayoutOrientation::TopToBottom));
    form->setHorizontalAlignment(HorizontalAlignment::Center);
    form->setVerticalAlignment(VerticalAlignment::Center);
    form->setMinWidth(0);
    // The form's max and preferred widths are both m.W; with min 0 it may shrink on a narrower
    // screen.
    form->setMaxWidth(m.W);
    form->setPreferredWidth(m.W);
    form->setLeftPadding(20);
    form->setRightPadding(20);
    // The order of adding is the top-to-bottom order, which puts the status label under the
    // password button.
    for (Control *control : std::initializer_list<Control *>{phoneField, phoneButton, codeField, codeButton,
                                                             resendButton, passwordField, passwordButton, statusLabel})
        form->add(control);

    // Registration comes after every control that applyLook touches has been built.
    look.registerPart(this);
}

Container *LoginScreen::screen() const { return m_screen; }

void LoginScreen::setStatus(const QString &text) {
    if (statusLabel) statusLabel->setText(text);
}

void LoginScreen::applyLook(const Look &look) {
    // Each control is checked for null before use, as in setStatus.
    if (headerBar) headerBar->setBackground(Color::fromARGB(look.color(ThemeRole::Bar)));
    if (titleLabel) titleLabel->textStyle()->setColor(Color::fromARGB(look.color(ThemeRole::Text)));
    if (statusLabel) statusLabel->textStyle()->setColor(Color::fromARGB(status_colour(look)));
}
