#pragma once
// A confirmation dialog with a title, a body and confirm / cancel buttons,
// optionally with a "remember me" check box (its text and first state set by
// the caller, its state read after finished). show() returns at once;
// finished() follows on the event loop with ConfirmButtonSelection or
// CancelButtonSelection. A programmatic cancel() emits no finished(). An
// answer may set the check box ("remember": true|false) before it closes.

#include <bb/system/SystemUiButton.h>
#include <bb/system/SystemUiResult.h>
#include <corvid/platform/system_ui_object.h>

namespace bb::system {

class SystemDialog : public corvid::platform::SystemUiObject {
    Q_OBJECT
public:
    explicit SystemDialog(QObject* parent = nullptr);
    SystemDialog(const QString& confirmLabel, const QString& cancelLabel, QObject* parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }
    bool includeRememberMe() const { return m_includeRememberMe; }
    void setIncludeRememberMe(bool on) { m_includeRememberMe = on; }
    QString rememberMeText() const { return m_rememberMeText; }
    void setRememberMeText(const QString& text) { m_rememberMeText = text; }
    void setRememberMeChecked(bool checked) { m_rememberMeChecked = checked; }
    // The check box's state: as set, or as the answer left it; false without a box.
    bool rememberMeSelection() const { return m_includeRememberMe && m_rememberMeChecked; }
    SystemUiButton* confirmButton() const { return m_confirm; }
    SystemUiButton* cancelButton() const { return m_cancel; }
    SystemUiResult::Type result() const { return m_result; }

    QString uiKind() const override { return QStringLiteral("dialog"); }
    QJsonObject uiDescription() const override;
    QString answerUi(const QJsonObject& answer) override;
    void show() override;
    void cancel() override;

Q_SIGNALS:
    void finished(bb::system::SystemUiResult::Type value);

private:
    void finish(SystemUiResult::Type result);

    QString m_title;
    bool m_includeRememberMe = false;
    QString m_rememberMeText;
    bool m_rememberMeChecked = false;
    SystemUiButton* m_confirm;
    SystemUiButton* m_cancel;
    SystemUiResult::Type m_result = SystemUiResult::None;
};

}  // namespace bb::system
