#pragma once
// Object names of the login form, by which tests and the test probe
// reach them.
#include <QString>

namespace loginname {
inline const QString phoneField = QStringLiteral("phone_field");
inline const QString phoneButton = QStringLiteral("phone_button");
inline const QString codeField = QStringLiteral("code_field");
inline const QString codeButton = QStringLiteral("code_button");
inline const QString resendButton = QStringLiteral("resend_button");
inline const QString passwordField = QStringLiteral("password_field");
inline const QString passwordButton = QStringLiteral("password_button");
inline const QString statusLabel = QStringLiteral("status_label");
}  // namespace loginname
