/*
 * Walks the text's line-break boundaries with QTextBoundaryFinder and keeps the widest gap between
 * neighbouring ones.
 */
#include "line_break_runs.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace bb::cascades {

int longest_unbreakable_run(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    int longest = 0;
    int previous = 0;
    for (int at = finder.toNextBoundary(); at >= 0; at = finder.toNextBoundary()) {
        longest = std::max(longest, at - previous);
        previous = at;
    }
    // The tail after the last reported boundary counts too; empty text gives 0. Example: "ab cd"
    // breaks after the space, giving runs 3 and 2, so 3.
    return std::max(longest, int(text.size()) - previous);
}

}  // namespace bb::cascades
