#pragma once
// Paints a plain text exactly as QPainter::drawText(rect, flags, text) does, but keeps the
// shaped lines between paints. Shaping is most of a label's paint (with colour emoji it decodes
// their glyph pictures again each time), and a scrolled list repaints every label on screen
// each frame with the same text, font and size.
//
// The lines are laid out again only when the text, the painter's font, the rectangle's size or
// the flags change. Flags other than alignment and word wrap, right-to-left layouts, decorated
// fonts and texts with length variants are handed to QPainter::drawText unchanged.
//
// A one-line text asked to elide that is wider than the rectangle ends in "…" after the last
// whole character (a grapheme: an emoji sequence or a letter with its marks) that fits, instead of
// being cut through a glyph at the edge.

#include <QFont>
#include <QString>
#include <QTextLayout>
#include <memory>

class QPainter;
class QRectF;

namespace bb::cascades {

enum class TextOverflow { Clip, Elide };

class PlainTextPainter {
public:
    void paint(QPainter& painter, const QRectF& rect, int flags, const QString& text,
               TextOverflow overflow = TextOverflow::Clip);
    // Frees the kept lines (a label given another text).
    void clear();
    // The one-line text as painted in that width with TextOverflow::Elide: cut with an
    // ellipsis when it does not fit, else the text itself.
    static QString elided(const QFont& font, qreal width, const QString& text);

    // The height of the text wrapped to the width as paint lays it out (line feeds break
    // lines; a word wider than the line is broken inside), for a label's measurement.
    static qreal wrappedHeight(const QFont& font, qreal width, const QString& text);

    // How many times the lines were laid out in this process; tests count with it.
    static long long layoutCount();

private:
    bool canKeepLines(const QPainter& painter, int flags, const QString& text) const;
    void layOut(const QFont& font, qreal width, qreal height, int flags, const QString& text, TextOverflow overflow);
    void layOutLines(const QString& drawn, const QFont& font, qreal width, qreal height, int flags);

    std::unique_ptr<QTextLayout> m_layout;
    QString m_text;
    QFont m_font;
    qreal m_width = -1;
    qreal m_height = -1;
    int m_flags = 0;
    TextOverflow m_overflow = TextOverflow::Clip;
    qreal m_linesWidth = 0;   // the widest line's natural width
    qreal m_linesHeight = 0;  // from the first line's top to the last line's bottom
};

}  // namespace bb::cascades
