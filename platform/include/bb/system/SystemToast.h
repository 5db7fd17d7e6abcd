#pragma once
// A short message over the screen, optionally with one button. show() returns
// at once; finished() follows on the event loop when the button is pressed
// (ButtonSelection) or the toast times out (TimeOut). A programmatic cancel()
// emits no finished(). The time-out is CORVID_TOAST_TIMEOUT_MS (default
// 3000; 0 keeps toasts until answered); a toast with a button label waits for
// its button.

#include <bb/system/SystemUiButton.h>
#include <bb/system/SystemUiResult.h>
#include <corvid/platform/system_ui_object.h>

#include <QUrl>

namespace bb::system {

class SystemToast : public corvid::platform::SystemUiObject {
    Q_OBJECT
public:
    explicit SystemToast(QObject* parent = nullptr);

    QUrl icon() const { return m_icon; }
    void setIcon(const QUrl& icon) { m_icon = icon; }
    SystemUiButton* button() const { return m_button; }
    SystemUiResult::Type result() const { return m_result; }

    QString uiKind() const override { return QStringLiteral("toast"); }
    QJsonObject uiDescription() const override;
    QString answerUi(const QJsonObject& answer) override;
    void show() override;
    void cancel() override;

Q_SIGNALS:
    void finished(bb::system::SystemUiResult::Type value);

private:
    void finish(SystemUiResult::Type result);

    QUrl m_icon;
    SystemUiButton* m_button;
    SystemUiResult::Type m_result = SystemUiResult::None;
    quint64 m_timeoutGeneration = 0;
};

}  // namespace bb::system
