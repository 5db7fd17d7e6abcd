#pragma once
// A piece of text. Text is shown exactly as given unless the text format is Html;
// markup is never guessed. In Html text, links do not open anything themselves:
// tapping one emits linkActivated(target).

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "color.h"
#include "control.h"

class QTextDocument;

namespace bb::cascades {

class PlainTextPainter;

class TextStyle : public QObject {
    Q_OBJECT
public:
    explicit TextStyle(QObject* parent = nullptr) : QObject(parent) {}
    void setColor(const Color& c) {
        m_color = c;
        emit changed();
    }
    void resetColor() { setColor(Color()); }
    Color color() const { return m_color; }
    void setFontSize(FontSize::Type s) {
        m_fontSize = s;
        emit changed();
    }
    FontSize::Type fontSize() const { return m_fontSize; }
    // Percent of the default size when the font size is PercentageValue, points for PointValue.
    void setFontSizeValue(float v) {
        m_fontSizeValue = v;
        emit changed();
    }
    float fontSizeValue() const { return m_fontSizeValue; }
    void setFontWeight(FontWeight::Type w) {
        m_weight = w;
        emit changed();
    }
    FontWeight::Type fontWeight() const { return m_weight; }
    void setTextAlign(TextAlign::Type a) {
        m_align = a;
        emit changed();
    }
    TextAlign::Type textAlign() const { return m_align; }
    void setFontStyleItalic(bool italic) {
        m_italic = italic;
        emit changed();
    }

    // Pixel size of the text for this style (the default size is 28 px).
    qreal pixelSize() const;
    static constexpr qreal DefaultPixelSize = 28.0;

signals:
    void changed();

private:
    Color m_color;
    FontSize::Type m_fontSize = FontSize::Default;
    float m_fontSizeValue = 100;
    FontWeight::Type m_weight = FontWeight::Default;
    TextAlign::Type m_align = TextAlign::Default;
    bool m_italic = false;

    friend class Label;
};

class Label : public Control {
    Q_OBJECT
public:
    explicit Label(Container* parent = nullptr);
    ~Label() override;

    // Setting the same text again still lays the label out again; its size comes from the
    // sizes of texts already measured (by text, font, format and width).
    void setText(const QString& text);
    QString text() const { return m_text; }
    // The text as last painted: a single line that did not fit ends in "…" after its last whole
    // character that did; otherwise the text itself.
    QString shownText() const;
    void resetText() { setText(QString()); }
    void setTextFormat(TextFormat::Type f);
    TextFormat::Type textFormat() const { return m_format; }
    void setMultiline(bool m);
    bool isMultiline() const { return m_multiline; }
    // At most this many lines are shown (0 or less: no limit). Multi-line only.
    void setMaxLineCount(int lines);
    int maxLineCount() const { return m_maxLines; }
    TextStyle* textStyle() const { return m_style; }
    // Drops the text laid out for painting (and the font engines it holds); it is laid out
    // again at the next paint or measurement.
    void releaseShapedText();

    bool handleTap(const QPointF& localPos) override;
    // The link under a point (Html only), empty when none.
    QString linkAt(const QPointF& localPos) const;

    // Called with the label's text whenever the layout asks a label for a size it does not
    // hold (laidOut false), and again when the text itself had to be laid out for it, its size
    // not known from any label (laidOut true). Tests count measurements with it. Empty: none.
    static void setMeasureObserver(std::function<void(const QString& text, bool laidOut)> observer);

signals:
    void textChanged(const QString& text);
    void linkActivated(const QString& link);

protected:
    qreal contentNaturalWidth(qreal available) override;
    qreal contentHeightAt(qreal width) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QFont font() const;
    QString measureKey(const QFont& font) const;
    void noteMeasurement(bool laidOut) const;
    QTextDocument* document(qreal width) const;
    int alignmentFlags() const;
    qreal lineLimitHeight() const;

    QString m_text;
    TextFormat::Type m_format = TextFormat::Auto;
    bool m_multiline = false;
    int m_maxLines = 0;
    TextStyle* m_style;
    mutable QTextDocument* m_doc = nullptr;            // Html layout, rebuilt on change
    std::unique_ptr<PlainTextPainter> m_plainPainter;  // plain text's lines, kept between paints
};

}  // namespace bb::cascades
