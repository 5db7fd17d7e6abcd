#pragma once
// Text input: TextField (one line) and TextArea (several lines). Both emit
// textChanging(text) on every change of the text, typed or set by code, and
// textChanged(text) after it. setEditable(false) makes the text read-only.
// Both are drawn in the application's visual style, as labels and buttons are: a dark field
// with light text in the dark style, a white one with dark text in the bright style, and
// follow a change of style.

#include <QColor>

#include "control.h"
#include "enums.h"
#include "label.h"

class QLineEdit;
class QPlainTextEdit;

namespace bb::cascades {

class AbstractTextControl : public Control {
    Q_OBJECT
public:
    explicit AbstractTextControl(Container* parent = nullptr);
    virtual QString text() const = 0;
    virtual void setText(const QString& text) = 0;
    void resetText() { setText(QString()); }
    virtual void setHintText(const QString& hint) = 0;
    virtual QString hintText() const = 0;
    virtual void setEditable(bool editable) = 0;
    virtual bool isEditable() const = 0;
    TextStyle* textStyle() const { return m_style; }
    // Inserts text at the cursor as typing would (the probe types through this).
    virtual void typeText(const QString& text) = 0;

    // The colours a field is drawn in for a visual style (its background, text and hint).
    struct FieldColors {
        QColor field, text, hint;
    };
    static FieldColors fieldColorsOf(VisualStyle::Type style);

signals:
    void textChanging(const QString& text);
    void textChanged(const QString& text);

protected:
    // Gives the editor the colours of the visual style in force, when they changed.
    void followVisualStyle(QWidget* editor);
    void paintEvent(QPaintEvent* event) override;
    virtual QWidget* editorWidget() const = 0;

    TextStyle* m_style;

private:
    int m_styleApplied = -1;
};

class TextField : public AbstractTextControl {
    Q_OBJECT
public:
    explicit TextField(Container* parent = nullptr);
    QString text() const override;
    void setText(const QString& text) override;
    void setHintText(const QString& hint) override;
    QString hintText() const override;
    void setEditable(bool editable) override;
    bool isEditable() const override;
    void typeText(const QString& text) override;
    QLineEdit* editor() const { return m_edit; }
    // A password mode draws each character as a bullet; text() stays what was typed.
    void setInputMode(TextFieldInputMode::Type mode);
    TextFieldInputMode::Type inputMode() const { return m_inputMode; }
    bool masksText() const;
    // The text as the field draws it.
    QString displayText() const;

signals:
    void submitted(bb::cascades::AbstractTextControl* control);

protected:
    qreal contentNaturalWidth(qreal available) override;
    qreal contentHeightAt(qreal width) override;
    void layoutChildren() override;
    QWidget* editorWidget() const override;

private:
    QLineEdit* m_edit;
    TextFieldInputMode::Type m_inputMode = TextFieldInputMode::Default;
};

class TextArea : public AbstractTextControl {
    Q_OBJECT
public:
    explicit TextArea(Container* parent = nullptr);
    QString text() const override;
    void setText(const QString& text) override;
    void setHintText(const QString& hint) override;
    QString hintText() const override;
    void setEditable(bool editable) override;
    bool isEditable() const override;
    void typeText(const QString& text) override;
    QPlainTextEdit* editor() const { return m_edit; }

protected:
    qreal contentNaturalWidth(qreal available) override;
    qreal contentHeightAt(qreal width) override;
    void layoutChildren() override;
    QWidget* editorWidget() const override;

private:
    void keepCursorInSight();
    // Word wrapping, or breaking anywhere for a text that holds a run too long to wrap at words.
    void wrapFor(const QString& text);

    QPlainTextEdit* m_edit;
};

}  // namespace bb::cascades
