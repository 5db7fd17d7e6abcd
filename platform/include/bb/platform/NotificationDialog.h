#pragma once
// A dialog raised by a background program (an incoming call), with buttons
// that each carry an invocation. Pressing a button (a test answers with
// {"kind":"notification_dialog","index":n}) closes the dialog, sends that
// button's invocation and emits finished(ButtonSelection) on the event loop.
// A programmatic cancel() emits nothing.

#include <bb/system/InvokeRequest.h>
#include <bb/system/SystemUiButton.h>
#include <corvid/platform/system_ui.h>

#include <QList>
#include <QObject>
#include <memory>

namespace bb::system {
class InvokeManager;
}
namespace corvid::platform {
class UiSession;
}

namespace bb::platform {

class NotificationResult {
    Q_GADGET
public:
    enum Type { None = 0, ButtonSelection = 1, Error = 2 };
    Q_ENUM(Type)
};

class NotificationDialog : public QObject, public corvid::platform::AnswerableUi {
    Q_OBJECT
public:
    explicit NotificationDialog(QObject* parent = nullptr);
    ~NotificationDialog() override;

    QString title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }
    QString body() const { return m_body; }
    void setBody(const QString& body) { m_body = body; }
    bool repeat() const { return m_repeat; }
    void setRepeat(bool repeat) { m_repeat = repeat; }
    void appendButton(bb::system::SystemUiButton* button, const bb::system::InvokeRequest& request);
    void appendButton(const QString& label, const bb::system::InvokeRequest& request);
    bb::system::SystemUiButton* buttonSelection() const { return m_pressed; }
    NotificationResult::Type result() const { return m_result; }
    bool isShowing() const;

    QString uiKind() const override { return QStringLiteral("notification_dialog"); }
    QJsonObject uiDescription() const override;
    QString answerUi(const QJsonObject& answer) override;

public Q_SLOTS:
    void show();
    void cancel();

Q_SIGNALS:
    void finished(bb::platform::NotificationResult::Type value);

private:
    QString m_title;
    QString m_body;
    bool m_repeat = false;
    QList<bb::system::SystemUiButton*> m_buttons;
    QList<bb::system::InvokeRequest> m_invocations;
    bb::system::SystemUiButton* m_pressed = nullptr;
    NotificationResult::Type m_result = NotificationResult::None;
    std::unique_ptr<corvid::platform::UiSession> m_session;
};

}  // namespace bb::platform
