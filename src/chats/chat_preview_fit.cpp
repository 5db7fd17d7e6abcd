#include "chats/chat_preview_fit.h"

#include <QFontMetricsF>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTextOption>

namespace {

// Start of each line the text takes at that width, as a multi-line label wraps it.
QList<int> lineStarts(const QString &text, const QFont &font, qreal width) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QList<int> starts;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        starts << line.textStart();
    }
    layout.endLayout();
    return starts;
}

// The text without the blanks and cut marks at its end, which read as a second mark before
// the ellipsis ("the end... …").
QString withoutTrailingMarks(QString text) {
    while (!text.isEmpty()) {
        const QChar last = text.back();
        if (!last.isSpace() && last != QLatin1Char('.') && last != QChar(kPreviewEllipsis)) break;
        text.chop(1);
    }
    return text;
}

}  // namespace

QString fit_preview_lines(const QString &text, const QFont &font, qreal width, int maxLines) {
    if (text.isEmpty() || maxLines < 1 || !(width > 0)) return text;
    const QList<int> starts = lineStarts(text, font, width);
    if (starts.size() <= maxLines) return text;
    const int lastStart = starts.at(maxLines - 1);
    const QString head = text.left(lastStart);
    const QString line = text.mid(lastStart, starts.at(maxLines) - lastStart);
    const QFontMetricsF metrics(font);
    const QString ellipsis(QChar{kPreviewEllipsis});
    // The longest run of whole characters of the last line that fits with the ellipsis.
    QString kept;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, line);
    for (int end = graphemes.toNextBoundary(); end > 0; end = graphemes.toNextBoundary()) {
        const QString candidate = withoutTrailingMarks(line.left(end));
        if (metrics.horizontalAdvance(candidate + ellipsis) > width) break;
        kept = candidate;
    }
    return (kept.isEmpty() ? withoutTrailingMarks(head) : head + kept) + ellipsis;
}
