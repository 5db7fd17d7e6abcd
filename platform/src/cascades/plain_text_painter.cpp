#include "plain_text_painter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>
#include <atomic>
#include <cmath>

namespace bb::cascades {

namespace {

std::atomic<long long> g_layouts{0};

constexpr int kKeptFlags = Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask | Qt::TextWordWrap;
// QPainter::drawText shows only the first of several length variants that fits.
constexpr QChar kLengthVariantSeparator(ushort(0x9c));

// The text as drawText lays it out: line feeds break lines, carriage returns and tabs (without
// tab expansion) are spaces.
QString textAsDrawn(QString text) {
    for (QChar& c : text) {
        if (c == QLatin1Char('\n'))
            c = QChar::LineSeparator;
        else if (c == QLatin1Char('\r') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    }
    return text;
}

// The one-line text cut to the width with "…" after its last whole character that fits; the text
// itself when it fits, has several lines, or not even its first character would fit (an ellipsis
// alone tells nothing of the text).
QString elidedToWidth(const QFont& font, qreal width, const QString& text) {
    for (const QChar c : text)
        if (c == QLatin1Char('\n') || c == QChar::LineSeparator || c == kLengthVariantSeparator) return text;
    const QFontMetricsF metrics(font);
    if (metrics.horizontalAdvance(text) <= width) return text;
    const QString elided = metrics.elidedText(text, Qt::ElideRight, width);
    return elided.size() > 1 && elided != text ? elided : text;
}

}  // namespace

QString PlainTextPainter::elided(const QFont& font, qreal width, const QString& text) {
    const QString drawn = textAsDrawn(text);
    const QString cut = elidedToWidth(font, width, drawn);
    return cut == drawn ? text : cut;
}

long long PlainTextPainter::layoutCount() { return g_layouts.load(); }

void PlainTextPainter::clear() {
    m_layout.reset();
    m_text.clear();
}

bool PlainTextPainter::canKeepLines(const QPainter& painter, int flags, const QString& text) const {
    const QFont& font = painter.font();
    return painter.isActive() && (flags & ~kKeptFlags) == 0 && painter.layoutDirection() == Qt::LeftToRight &&
           !font.underline() && !font.overline() && !font.strikeOut() && !text.contains(kLengthVariantSeparator);
}

// As drawText: lines are placed on whole pixels one under the other, a font's leading apart, and
// no more lines are made once they fill the rectangle's height.
void PlainTextPainter::layOut(const QFont& font, qreal width, qreal height, int flags, const QString& text,
                              TextOverflow overflow) {
    ++g_layouts;
    QString drawn = textAsDrawn(text);
    if (overflow == TextOverflow::Elide && !(flags & Qt::TextWordWrap)) drawn = elidedToWidth(font, width, drawn);
    layOutLines(drawn, font, width, height, flags);
    m_text = text;
    m_font = font;
    m_width = width;
    m_height = height;
    m_flags = flags;
    m_overflow = overflow;
}

namespace {

struct LinesExtent {
    qreal widest = 0;
    qreal bottom = 0;
};

// Wrapped lines break between words, and inside a word only where the word alone is wider
// than the line (a long hash or path is cut, not run past the edge).
LinesExtent layOutInto(QTextLayout& layout, const QFont& font, qreal width, qreal height, int flags) {
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    // Lines are aligned when painted, except for justified text.
    option.setAlignment(flags & Qt::AlignJustify ? Qt::AlignJustify : Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);

    const qreal lineWidth = flags & Qt::TextWordWrap ? std::max<qreal>(0, width) : qreal(0x01000000);
    const qreal leading = QFontMetricsF(font).leading();
    LinesExtent extent;
    extent.bottom = -leading;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(lineWidth);
        extent.bottom = std::ceil(extent.bottom + leading);
        line.setPosition(QPointF(0, extent.bottom));
        extent.bottom += line.ascent() + line.descent();
        extent.widest = std::max(extent.widest, line.naturalTextWidth());
        if (extent.bottom >= height) break;
    }
    layout.endLayout();
    return extent;
}

}  // namespace

qreal PlainTextPainter::wrappedHeight(const QFont& font, qreal width, const QString& text) {
    QTextLayout layout(textAsDrawn(text), font);
    return std::max<qreal>(0, layOutInto(layout, font, width, 1e9, Qt::TextWordWrap).bottom);
}

void PlainTextPainter::layOutLines(const QString& drawn, const QFont& font, qreal width, qreal height, int flags) {
    m_layout = std::make_unique<QTextLayout>(drawn, font);
    m_layout->setCacheEnabled(true);
    const LinesExtent extent = layOutInto(*m_layout, font, width, height, flags);
    m_linesWidth = extent.widest;
    m_linesHeight = extent.bottom;
}

void PlainTextPainter::paint(QPainter& painter, const QRectF& rect, int flags, const QString& text,
                             TextOverflow overflow) {
    if (!canKeepLines(painter, flags, text)) {
        clear();
        const bool elide = overflow == TextOverflow::Elide && !(flags & Qt::TextWordWrap);
        painter.drawText(rect, flags, elide ? elidedToWidth(painter.font(), rect.width(), text) : text);
        return;
    }
    if (text.isEmpty() || painter.pen().style() == Qt::NoPen) return;
    if (!m_layout || text != m_text || flags != m_flags || overflow != m_overflow || rect.width() != m_width ||
        rect.height() != m_height || painter.font() != m_font)
        layOut(painter.font(), rect.width(), rect.height(), flags, text, overflow);

    qreal top = 0;
    if (flags & Qt::AlignBottom)
        top = rect.height() - m_linesHeight;
    else if (flags & Qt::AlignVCenter)
        top = (rect.height() - m_linesHeight) / 2;
    const auto leftOf = [&](qreal lineWidth) -> qreal {
        if (flags & Qt::AlignRight) return rect.width() - lineWidth;
        if (flags & Qt::AlignHCenter) return (rect.width() - lineWidth) / 2;
        return 0;
    };
    const QRectF bounds(rect.x() + leftOf(m_linesWidth), rect.y() + top, m_linesWidth, m_linesHeight);
    const bool clip = !rect.contains(bounds);
    if (clip) {
        painter.save();
        painter.setClipRect(rect, Qt::IntersectClip);
    }
    for (int i = 0; i < m_layout->lineCount(); ++i) {
        const QTextLine line = m_layout->lineAt(i);
        line.draw(&painter, QPointF(rect.x() + leftOf(line.horizontalAdvance()), rect.y() + top));
    }
    if (clip) painter.restore();
}

}  // namespace bb::cascades
