#include "bb/cascades/textcontrols.h"

#include <QFontMetricsF>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <cmath>

#include "bb/cascades/themesupport.h"
#include "line_break_runs.h"

namespace bb::cascades {

namespace {
QFont fontFor(const TextStyle* style, QFont base) {
    base.setPixelSize(std::max(1, int(std::lround(style->pixelSize()))));
    base.setBold(style->fontWeight() == FontWeight::Bold);
    return base;
}
constexpr qreal kFieldPadding = 12;
// Word wrapping looks for the end of the word on every line it fills, so a run with no place to
// break a line costs the square of its length over the line's: a pasted or given-back text of
// hundreds of thousands of such characters would hold the interface for minutes. An area whose
// text holds a longer run breaks its lines anywhere, in time that grows with the text.
constexpr int kLongestWordWrappedRun = 1000;
// The height of a long text is first measured on its beginning: a beginning is never taller
// than the whole text, so one that fills the greatest height already ends the measure.
constexpr int kMeasuredBeginning = 4096;

bool wraps_anywhere(const QString& text) {
    return text.size() > kLongestWordWrappedRun && longest_unbreakable_run(text) > kLongestWordWrappedRun;
}
}  // namespace

AbstractTextControl::AbstractTextControl(Container* parent) : Control(parent), m_style(new TextStyle(this)) {}

// Text and hint read at 4.5:1 or more on their field in both styles; the dark field stands a
// little lighter than the dark bars and pages around it.
AbstractTextControl::FieldColors AbstractTextControl::fieldColorsOf(VisualStyle::Type style) {
    if (style == VisualStyle::Bright)
        return {QColor(0xff, 0xff, 0xff), QColor(0x26, 0x26, 0x26), QColor(0x6e, 0x6e, 0x6e)};
    return {QColor(0x2a, 0x2a, 0x2a), QColor(0xf0, 0xf0, 0xf0), QColor(0x9e, 0x9e, 0x9e)};
}

void AbstractTextControl::followVisualStyle(QWidget* editor) {
    const VisualStyle::Type style = currentVisualStyle();
    if (!editor || m_styleApplied == int(style)) return;
    m_styleApplied = int(style);
    const FieldColors c = fieldColorsOf(style);
    QPalette palette = editor->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, c.field);
        palette.setColor(group, QPalette::Window, c.field);
        palette.setColor(group, QPalette::Text, group == QPalette::Disabled ? c.hint : c.text);
        palette.setColor(group, QPalette::WindowText, c.text);
        palette.setColor(group, QPalette::PlaceholderText, c.hint);
        palette.setColor(group, QPalette::Highlight, QColor(0x2b, 0x7c, 0xff));
        palette.setColor(group, QPalette::HighlightedText, QColor(0xff, 0xff, 0xff));
    }
    editor->setPalette(palette);
}

// The application's style may have changed since the last paint: every control is drawn
// again when it changes, and the editor, a child, is drawn after this.
void AbstractTextControl::paintEvent(QPaintEvent* event) {
    followVisualStyle(editorWidget());
    Control::paintEvent(event);
}

// --- TextField ---------------------------------------------------------------

TextField::TextField(Container* parent) : AbstractTextControl(parent), m_edit(new QLineEdit(this)) {
    m_edit->setFont(fontFor(m_style, m_edit->font()));
    m_edit->setFrame(true);
    followVisualStyle(m_edit);
    setFocusProxy(m_edit);
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString& t) {
        emit textChanging(t);
        emit textChanged(t);
    });
    connect(m_edit, &QLineEdit::returnPressed, this, [this] { emit submitted(this); });
    connect(m_style, &TextStyle::changed, this, [this] {
        m_edit->setFont(fontFor(m_style, m_edit->font()));
        changed();
    });
}

QString TextField::text() const { return m_edit->text(); }
void TextField::setText(const QString& text) { m_edit->setText(text); }
void TextField::setHintText(const QString& hint) { m_edit->setPlaceholderText(hint); }
QString TextField::hintText() const { return m_edit->placeholderText(); }
void TextField::setEditable(bool editable) { m_edit->setReadOnly(!editable); }
bool TextField::isEditable() const { return !m_edit->isReadOnly(); }

void TextField::setInputMode(TextFieldInputMode::Type mode) {
    m_inputMode = mode;
    // The line edit's password echo also keeps the text from copying and from input-method
    // suggestions.
    m_edit->setEchoMode(masksText() ? QLineEdit::Password : QLineEdit::Normal);
}

bool TextField::masksText() const {
    return m_inputMode == TextFieldInputMode::Password || m_inputMode == TextFieldInputMode::NumericPassword;
}

QString TextField::displayText() const { return m_edit->displayText(); }

void TextField::typeText(const QString& text) {
    if (m_edit->isReadOnly()) return;
    m_edit->insert(text);
}

qreal TextField::contentNaturalWidth(qreal available) { return std::max<qreal>(available, 100); }

qreal TextField::contentHeightAt(qreal) {
    return std::ceil(QFontMetricsF(m_edit->font()).height() + 2 * kFieldPadding);
}

void TextField::layoutChildren() { m_edit->setGeometry(rect()); }

QWidget* TextField::editorWidget() const { return m_edit; }

// --- TextArea ----------------------------------------------------------------

TextArea::TextArea(Container* parent) : AbstractTextControl(parent), m_edit(new QPlainTextEdit(this)) {
    m_edit->setFont(fontFor(m_style, m_edit->font()));
    followVisualStyle(m_edit);
    setFocusProxy(m_edit);
    connect(m_edit, &QPlainTextEdit::textChanged, this, [this] {
        const QString t = m_edit->toPlainText();
        // Back to word wrapping once the text holds no long run (laid out again as it is now).
        wrapFor(t);
        emit textChanging(t);
        emit textChanged(t);
        changed();  // the area grows with its text up to its maximum height
    });
    connect(m_style, &TextStyle::changed, this, [this] {
        m_edit->setFont(fontFor(m_style, m_edit->font()));
        changed();
    });
}

QString TextArea::text() const { return m_edit->toPlainText(); }

void TextArea::setText(const QString& text) {
    if (text == m_edit->toPlainText()) return;
    if (wraps_anywhere(text)) wrapFor(text);  // before the text is laid out
    m_edit->setPlainText(text);
    m_edit->moveCursor(QTextCursor::End);
}

void TextArea::setHintText(const QString& hint) { m_edit->setPlaceholderText(hint); }
QString TextArea::hintText() const { return m_edit->placeholderText(); }
void TextArea::setEditable(bool editable) { m_edit->setReadOnly(!editable); }
bool TextArea::isEditable() const { return !m_edit->isReadOnly(); }

void TextArea::typeText(const QString& text) {
    if (m_edit->isReadOnly()) return;
    if (text.size() > kLongestWordWrappedRun || m_edit->document()->characterCount() > kLongestWordWrappedRun) {
        const QTextCursor cursor = m_edit->textCursor();
        const QString all = m_edit->toPlainText();
        const QString result = all.left(cursor.selectionStart()) + text + all.mid(cursor.selectionEnd());
        if (wraps_anywhere(result)) wrapFor(result);  // before the text is laid out
    }
    m_edit->insertPlainText(text);
    keepCursorInSight();
}

qreal TextArea::contentNaturalWidth(qreal available) { return std::max<qreal>(available, 100); }

qreal TextArea::contentHeightAt(qreal width) {
    const QFontMetricsF fm(m_edit->font());
    const QString t = m_edit->toPlainText();
    const qreal greatest = qreal(maxHeight());
    // Each line is at least a line high: a text of more lines than the greatest height holds is
    // as high as that, without laying out all of it (a long pasted text, on each key).
    const qreal lines = t.count(QLatin1Char('\n')) + 1;
    if (lines * fm.height() + 2 * kFieldPadding >= greatest) return std::ceil(greatest);
    const qreal textW = std::max<qreal>(1, width - 2 * kFieldPadding);
    // Measured as the editor lays it out: a text it breaks anywhere is measured so too.
    const int wrap = m_edit->wordWrapMode() == QTextOption::WrapAnywhere ? Qt::TextWrapAnywhere : Qt::TextWordWrap;
    const auto height = [&](const QString& text) {
        return text.isEmpty() ? fm.height() : fm.boundingRect(QRectF(0, 0, textW, 1e7), wrap, text).height();
    };
    if (t.size() > kMeasuredBeginning && height(t.left(kMeasuredBeginning)) + 2 * kFieldPadding >= greatest)
        return std::ceil(greatest);
    return std::ceil(std::max(height(t), fm.height()) + 2 * kFieldPadding);
}

void TextArea::wrapFor(const QString& text) {
    const QTextOption::WrapMode mode =
        wraps_anywhere(text) ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
    if (m_edit->wordWrapMode() != mode) m_edit->setWordWrapMode(mode);
}

QWidget* TextArea::editorWidget() const { return m_edit; }

void TextArea::layoutChildren() {
    const bool resized = m_edit->size() != size();
    m_edit->setGeometry(rect());
    if (resized) keepCursorInSight();
}

// Text typed or pasted keeps its cursor in sight when the area, held to its greatest height,
// scrolls; once the edit has taken its new size and laid out its lines.
void TextArea::keepCursorInSight() {
    QTimer::singleShot(0, m_edit, [edit = m_edit] { edit->ensureCursorVisible(); });
}

}  // namespace bb::cascades
