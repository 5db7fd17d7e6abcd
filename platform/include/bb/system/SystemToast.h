#pragma once
// A short message over the screen, optionally with one button. show() returns
// at once; finished() follows on the event loop when the button is pressed
// (ButtonSelection) or the toast times out (TimeOut). A programmatic cancel()
// emits no finished(). The time-out is CORVID_TOAST_TIMEOUT_MS (default
// 3000; 0 keeps toasts until answered); a toast with a button label waits for
// its button.

#include <bb/system/SystemUiButton.h>
#include <bb/system/SystemUiResult.h>
#include <corvid/platform/system_ui.h>

#include <QObject>
#include <QUrl>
#include <memory>

namespace corvid::platform {
class UiSession;
}

namespace bb::system {

class SystemToast : public QObject, public corvid::platform::AnswerableUi {
    Q_OBJECT
public:
    explicit SystemToast(QObject* parent = nullptr);
    ~SystemToast() override;

    QString body() const { return m_body; }
    void setBody(const QString& body) { m_body = body; }
    QUrl icon() const { return m_icon; }
    void setIcon(const QUrl& icon) { m_icon = icon; }
    SystemUiButton* button() const { return m_button; }
    SystemUiResult::Type result() const { return m_result; }
    bool isShowing() const;

    QString uiKind() const override { return QStringLiteral("toast"); }
    QJsonObject uiDescription() const override;
    QString answerUi(const QJsonObject& answer) override;

public Q_SLOTS:
    void show();
    void cancel();

Q_SIGNALS:
    void finished(bb::system::SystemUiResult::Type value);

private:
    void finish(SystemUiResult::Type result);

    QString m_body;
    QUrl m_icon;
    SystemUiButton* m_button;
    SystemUiResult::Type m_result = SystemUiResult::None;
    std::unique_ptr<corvid::platform::UiSession> m_session;
    quint64 m_timeoutGeneration = 0;
};

}  // namespace bb::system
