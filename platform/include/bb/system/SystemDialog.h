#pragma once
// A confirmation dialog with a title, a body and confirm / cancel buttons.
// show() returns at once; finished() follows on the event loop with
// ConfirmButtonSelection or CancelButtonSelection. A programmatic cancel()
// emits no finished().

#include <bb/system/SystemUiButton.h>
#include <bb/system/SystemUiResult.h>
#include <corvid/platform/system_ui.h>

#include <QObject>
#include <memory>

namespace corvid::platform {
class UiSession;
}

namespace bb::system {

class SystemDialog : public QObject, public corvid::platform::AnswerableUi {
    Q_OBJECT
public:
    explicit SystemDialog(QObject* parent = nullptr);
    SystemDialog(const QString& confirmLabel, const QString& cancelLabel, QObject* parent = nullptr);
    ~SystemDialog() override;

    QString title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }
    QString body() const { return m_body; }
    void setBody(const QString& body) { m_body = body; }
    SystemUiButton* confirmButton() const { return m_confirm; }
    SystemUiButton* cancelButton() const { return m_cancel; }
    SystemUiResult::Type result() const { return m_result; }
    bool isShowing() const;

    QString uiKind() const override { return QStringLiteral("dialog"); }
    QJsonObject uiDescription() const override;
    QString answerUi(const QJsonObject& answer) override;

public Q_SLOTS:
    void show();
    void cancel();

Q_SIGNALS:
    void finished(bb::system::SystemUiResult::Type value);

private:
    void finish(SystemUiResult::Type result);

    QString m_title;
    QString m_body;
    SystemUiButton* m_confirm;
    SystemUiButton* m_cancel;
    SystemUiResult::Type m_result = SystemUiResult::None;
    std::unique_ptr<corvid::platform::UiSession> m_session;
};

}  // namespace bb::system
