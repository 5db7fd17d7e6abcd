#pragma once
// A dialog raised by a background program (an incoming call), with buttons
// that each carry an invocation. Pressing a button (a test answers with
// {"kind":"notification_dialog","index":n}) closes the dialog, sends that
// button's invocation and emits finished(ButtonSelection) on the event loop.
// A programmatic cancel() emits nothing.

#include <bb/system/InvokeRequest.h>
#include <bb/system/SystemUiButton.h>
#include <corvid/platform/system_ui_object.h>

#include <QList>

namespace bb::system {
class InvokeManager;
}

namespace bb::platform {

class NotificationResult {
    Q_GADGET
public:
    enum Type { None = 0, ButtonSelection = 1, Error = 2 };
    Q_ENUM(Type)
};

class NotificationDialog : public corvid::platform::SystemUiObject {
    Q_OBJECT
public:
    explicit NotificationDialog(QObject* parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }
    bool repeat() const { return m_repeat; }
    void setRepeat(bool repeat) { m_repeat = repeat; }
    void appendButton(bb::system::SystemUiButton* button, const bb::system::InvokeRequest& request);
    void appendButton(const QString& label, const bb::system::InvokeRequest& request);
    bb::system::SystemUiButton* buttonSelection() const { return m_pressed; }
    NotificationResult::Type result() const { return m_result; }

    QString uiKind() const override { return QStringLiteral("notification_dialog"); }
    QJsonObject uiDescription() const override;
    QString answerUi(const QJsonObject& answer) override;
    void show() override;
    void cancel() override;

Q_SIGNALS:
    void finished(bb::platform::NotificationResult::Type value);

private:
    QString m_title;
    bool m_repeat = false;
    QList<bb::system::SystemUiButton*> m_buttons;
    QList<bb::system::InvokeRequest> m_invocations;
    bb::system::SystemUiButton* m_pressed = nullptr;
    NotificationResult::Type m_result = NotificationResult::None;
};

}  // namespace bb::platform
