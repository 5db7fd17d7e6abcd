/*
 * Label shows plain or HTML text styled by a TextStyle. HTML is laid out and painted through a
 * lazily built QTextDocument in m_doc; plain text is painted by a PlainTextPainter, which also
 * keeps cached state. Edits to the text or style drop both, so the next measure or paint rebuilds
 * them. Width and height are looked up in the shared TextMeasureCache under a key of font, format,
 * wrap, alignment and text. An optional process-wide observer is told of each measurement and of
 * each one that had to lay the text out.
 */
#include "bb/cascades/label.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextDocument>
#include <QTextOption>
#include <cmath>

#include "bb/cascades/text_measurements.h"
#include "bb/cascades/themesupport.h"
#include "plain_text_painter.h"
#include "text_measure_cache.h"

namespace bb::cascades {

namespace {
std::function<void(const QString&, bool)>& measureObserver() {
    // One observer serves every Label, and it is empty until setMeasureObserver is called.
    static std::function<void(const QString&, bool)> observer;
    return observer;
}
}  // namespace

void Label::setMeasureObserver(std::function<void(const QString&, bool)> observer) {
    measureObserver() = std::move(observer);
}

qreal TextStyle::pixelSize() const {
    switch (m_fontSize) {
        case FontSize::PercentageValue:
            // For example, 150 gives 1.5 times the default size; values below 1 count as 1.
            return DefaultPixelSize * std::max(1.0f, m_fontSizeValue) / 100.0;
        case FontSize::PointValue:
            // So 10 points gives 40 px.
            return std::max(1.0f, m_fontSizeValue) * 4.0;  // about 4 px per point on the device
        case FontSize::XXSmall:
            return DefaultPixelSize * 0.5;
        case FontSize::XSmall:
            return DefaultPixelSize * 0.65;
        case FontSize::Small:
            return DefaultPixelSize * 0.8;
        case FontSize::Large:
            return DefaultPixelSize * 1.25;
        case FontSize::XLarge:
            return DefaultPixelSize * 1.5;
        case FontSize::XXLarge:
            return DefaultPixelSize * 2.0;
        default:
            return DefaultPixelSize;
    }
}

Label::Label(Container* parent)
    : Control(parent), m_style(new TextStyle(this)), m_plainPainter(std::make_unique<PlainTextPainter>()) {
    connect(m_style, &TextStyle::changed, this, [this] {
        // A style change can alter font, weight or alignment, so the document and painter cache
        // are dropped to be rebuilt with it.
        delete m_doc;
        m_doc = nullptr;
        m_plainPainter->clear();
        changed();
    });
}

Label::~Label() { delete m_doc; }

void Label::setText(const QString& text) {
    const bool differs = text != m_text;
    if (differs) {
        m_text = text;
        delete m_doc;
        m_doc = nullptr;
        m_plainPainter->clear();
    }
    // changed() runs even for the same text; only textChanged waits for a real difference.
    changed();
    if (differs) emit textChanged(text);
}

QString Label::shownText() const {
    // Only single-line plain text is elided, at the label's current width; HTML and multiline text
    // come back whole.
    if (m_format == TextFormat::Html || m_multiline || m_text.isEmpty()) return m_text;
    return PlainTextPainter::elided(font(), width(), m_text);
}

void Label::releaseShapedText() {
    delete m_doc;
    m_doc = nullptr;
    m_plainPainter->clear();
}

void releaseShapedTexts() {
    // Every Label in the application drops its document and painter cache; each rebuilds them
    // lazily on its next measure or paint.
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* label = qobject_cast<Label*>(widget)) label->releaseShapedText();
}

void Label::setTextFormat(TextFormat::Type f) {
    m_format = f;
    delete m_doc;
    m_doc = nullptr;
    changed();
}

void Label::setMultiline(bool m) {
    m_multiline = m;
    changed();
}

void Label::setMaxLineCount(int lines) {
    m_maxLines = lines;
    changed();
}

QFont Label::font() const {
    QFont f = QWidget::font();
    // The style's size is rounded to whole pixels and kept at 1 px or more.
    f.setPixelSize(std::max(1, int(std::lround(m_style->pixelSize()))));
    f.setBold(m_style->fontWeight() == FontWeight::Bold);
    f.setItalic(m_style->m_italic);
    return f;
}

int Label::alignmentFlags() const {
    switch (m_style->textAlign()) {
        case TextAlign::Center:
            return Qt::AlignHCenter;
        case TextAlign::Right:
            return Qt::AlignRight;
        case TextAlign::Justify:
            return Qt::AlignJustify;
        default:
            return Qt::AlignLeft;
    }
}

QTextDocument* Label::document(qreal width) const {
    if (!m_doc) {
        m_doc = new QTextDocument;
        m_doc->setDefaultFont(font());
        m_doc->setDocumentMargin(0);
        QTextOption opt{Qt::Alignment(alignmentFlags())};
        opt.setWrapMode(m_multiline ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
        m_doc->setDefaultTextOption(opt);
        // The text is always parsed as HTML here; the callers shown use the document only in HTML
        // format.
        m_doc->setHtml(m_text);
    }
    // A negative width asks for the text unwrapped (its natural width).
    const qreal w = m_multiline && width >= 0 ? std::max<qreal>(1, width) : -1;
    if (m_doc->textWidth() != w) m_doc->setTextWidth(w);
    return m_doc;
}

qreal Label::lineLimitHeight() const {
    // 1e9 stands for no line limit.
    if (!m_multiline || m_maxLines <= 0) return 1e9;
    // For example, a line spacing of 20 with 3 lines gives 60.
    return QFontMetricsF(font()).lineSpacing() * m_maxLines;
}

QString Label::measureKey(const QFont& font) const {
    // Everything that changes the unwrapped width goes into the key, so labels alike in all of
    // these share one measurement.
    return font.key() + QLatin1Char('\x1f') + QString::number(int(m_format)) + QLatin1Char(m_multiline ? 'm' : 's') +
           QString::number(alignmentFlags()) + QLatin1Char('\x1f') + m_text;
}

void Label::noteMeasurement(bool laidOut) const {
    // Each measurement calls the observer once with false; the compute callbacks call it again
    // with true only when the cache has no value.
    if (measureObserver()) measureObserver()(m_text, laidOut);
}

qreal Label::contentNaturalWidth(qreal available) {
    noteMeasurement(false);
    const QFont f = font();
    const qreal w = TextMeasureCache::shared().naturalWidth(measureKey(f), [this, &f] {
        noteMeasurement(true);
        if (m_format == TextFormat::Html) return std::ceil(document(-1)->idealWidth());
        const QFontMetricsF fm(f);
        qreal widest = 0;
        for (const QString& line : m_text.split(QLatin1Char('\n')))
            widest = std::max(widest, fm.horizontalAdvance(line));
        // The widest of the newline-separated lines is rounded up, plus 1 px.
        return std::ceil(widest) + 1;
    });
    // Multiline text is capped at the space available; a single line can report more and is elided
    // when painted.
    return m_multiline ? std::min(w, available) : w;
}

qreal Label::contentHeightAt(qreal width) {
    // The text is laid out and painted at the widget's whole-pixel width (the frame width
    // rounded as in applyFrame), so it is measured there too: a frame a fraction of a pixel
    // below the text's natural width would otherwise count a second line that is never painted.
    width = qreal(std::lround(width));
    noteMeasurement(false);
    const QFont f = font();
    const QFontMetricsF fm(f);
    // Single-line plain text measures as one font line, and any text is at least that high, even
    // when empty.
    qreal h = fm.height();
    if (m_format == TextFormat::Html || m_multiline) {
        // Unwrapped text is as high at any width.
        const qreal keyWidth = m_multiline ? width : -1;
        h = TextMeasureCache::shared().heightAt(measureKey(f), keyWidth, [this, &f, width] {
            noteMeasurement(true);
            if (m_format == TextFormat::Html) return document(width)->size().height();
            return PlainTextPainter::wrappedHeight(f, std::max<qreal>(1, width), m_text);
        });
    }
    h = std::max(h, fm.height());
    // The height is capped at maxLines lines and rounded up.
    return std::ceil(std::min(h, lineLimitHeight()));
}

void Label::paintEvent(QPaintEvent*) {
    if (m_text.isEmpty()) return;
    QPainter p(this);
    p.setOpacity(paintOpacity());
    // A null style colour falls back to the theme's text colour.
    const QColor color = m_style->color().isNull() ? themeTextColor() : m_style->color().toQColor();
    const qreal limit = std::min<qreal>(height(), lineLimitHeight());
    p.setClipRect(QRectF(0, 0, width(), limit));
    if (m_format == TextFormat::Html) {
        QTextDocument* d = document(width());
        QAbstractTextDocumentLayout::PaintContext ctx;
        ctx.palette.setColor(QPalette::Text, color);
        // Single-line HTML is centred vertically; multiline HTML starts at the top.
        const qreal top = m_multiline ? 0 : std::max<qreal>(0, (height() - d->size().height()) / 2);
        p.translate(0, top);
        d->documentLayout()->draw(&p, ctx);
        return;
    }
    p.setFont(font());
    p.setPen(color);
    int flags = alignmentFlags();
    if (m_multiline)
        flags |= Qt::TextWordWrap | Qt::AlignTop;
    else
        flags |= Qt::AlignVCenter;
    // One line that does not fit ends in an ellipsis at a whole character.
    m_plainPainter->paint(p, QRectF(0, 0, width(), m_multiline ? limit : height()), flags, m_text,
                          m_multiline ? TextOverflow::Clip : TextOverflow::Elide);
}

QString Label::linkAt(const QPointF& localPos) const {
    if (m_format != TextFormat::Html) return {};
    QTextDocument* d = document(width());
    // The same offset as in paintEvent, so the hit test matches where the link was drawn.
    const qreal top = m_multiline ? 0 : std::max<qreal>(0, (height() - d->size().height()) / 2);
    return d->documentLayout()->anchorAt(localPos - QPointF(0, top));
}

bool Label::handleTap(const QPointF& localPos) {
    const QString link = linkAt(localPos);
    // No link under the point returns false, reporting the tap as not handled.
    if (link.isEmpty()) return false;
    emit linkActivated(link);
    return true;
}

}  // namespace bb::cascades
