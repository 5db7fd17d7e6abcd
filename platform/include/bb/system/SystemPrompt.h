#pragma once
// A dialog that asks for one line of text. show() returns at once; finished()
// follows on the event loop; inputFieldTextEntry() then holds the text the
// user confirmed. A programmatic cancel() emits no finished().

#include <bb/system/SystemUiButton.h>
#include <bb/system/SystemUiResult.h>
#include <corvid/platform/system_ui_object.h>

namespace bb::system {

// The prompt's text field: the text it starts with and its hint.
class SystemUiInputField : public QObject {
    Q_OBJECT
public:
    explicit SystemUiInputField(QObject* parent = nullptr) : QObject(parent) {}
    QString defaultText() const { return m_defaultText; }
    void setDefaultText(const QString& text) { m_defaultText = text; }
    QString emptyText() const { return m_emptyText; }
    void setEmptyText(const QString& text) { m_emptyText = text; }
    int maximumLength() const { return m_maximumLength; }
    void setMaximumLength(int length) { m_maximumLength = length; }

private:
    QString m_defaultText;
    QString m_emptyText;
    int m_maximumLength = -1;
};

class SystemPrompt : public corvid::platform::SystemUiObject {
    Q_OBJECT
public:
    explicit SystemPrompt(QObject* parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }
    SystemUiInputField* inputField() const { return m_input; }
    QString inputFieldTextEntry() const { return m_entered; }
    SystemUiButton* confirmButton() const { return m_confirm; }
    SystemUiButton* cancelButton() const { return m_cancel; }
    SystemUiResult::Type result() const { return m_result; }

    QString uiKind() const override { return QStringLiteral("prompt"); }
    QJsonObject uiDescription() const override;
    QString answerUi(const QJsonObject& answer) override;
    void show() override;
    void cancel() override;

Q_SIGNALS:
    void finished(bb::system::SystemUiResult::Type value);

private:
    void finish(SystemUiResult::Type result, const QString& text);

    QString m_title;
    SystemUiInputField* m_input;
    SystemUiButton* m_confirm;
    SystemUiButton* m_cancel;
    QString m_entered;
    SystemUiResult::Type m_result = SystemUiResult::None;
};

}  // namespace bb::system
