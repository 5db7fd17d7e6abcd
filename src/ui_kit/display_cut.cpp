#include "ui_kit/display_cut.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// The last cluster boundary at or before `position` (0 < position < text.size()).
int cluster_boundary_at_or_before(const QString &text, int position) {
    // Whether a cluster ends at a position depends only on what comes before it and on the
    // character that starts there, so the finder needs no more of a long text than that.
    const int seen = std::min<int>(text.size(), position + 2);
    const QString head = text.left(seen);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, head);
    graphemes.setPosition(position);
    if (graphemes.isAtBoundary()) return position;
    // None before the limit but the start when the first cluster alone is too long.
    return std::max(0, graphemes.toPreviousBoundary());
}

}  // namespace

int display_cut_position(const QString &text, int maxUnits) {
    if (maxUnits <= 0) return 0;
    if (text.size() <= maxUnits) return text.size();
    return cluster_boundary_at_or_before(text, maxUnits);
}

QString display_prefix(const QString &text, int maxUnits) { return text.left(display_cut_position(text, maxUnits)); }

QString display_prefix_utf8(const QString &text, int maxBytes) {
    if (maxBytes <= 0) return QString();
    // The last code point start whose UTF-8 form up to it fits.
    int bytes = 0;
    int position = 0;
    while (position < text.size()) {
        const char32_t c = text.at(position).unicode();
        const bool pair =
            QChar::isHighSurrogate(c) && position + 1 < text.size() && text.at(position + 1).isLowSurrogate();
        const int units = pair ? 2 : 1;
        const int size = pair ? 4 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        if (bytes + size > maxBytes) break;
        bytes += size;
        position += units;
    }
    if (position >= text.size()) return text;
    return text.left(position <= 0 ? 0 : cluster_boundary_at_or_before(text, position));
}

QString elide_for_display(const QString &text, int maxUnits, const QString &mark) {
    if (text.size() <= maxUnits) return text;
    return display_prefix(text, maxUnits) + mark;
}
