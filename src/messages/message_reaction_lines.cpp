/*
 * Keeps a running x and y: a chip passing the row's width starts a new line unless it opens one,
 * and the height stays 0 with no chips.
 */
#include "messages/message_reaction_lines.h"

#include <algorithm>

ReactionChipLines reaction_chip_lines(const QVector<float> &widths, float chipHeight, float gap, float rowWidth) {
    ReactionChipLines lines;
    float x = 0, y = 0;
    for (const float w : widths) {
        if (x > 0 && x + w > rowWidth) {
            x = 0;
            y += chipHeight + gap;
        }
        lines.places.append(QPointF(x, y));
        x += w + gap;
    }
    if (!widths.isEmpty()) lines.height = y + chipHeight;
    return lines;
}

float reaction_chips_one_line_width(const QVector<float> &widths, float gap) {
    float total = 0;
    for (const float w : widths) total += w;
    // Gaps fall only between chips, so three chips add two.
    if (widths.size() > 1) total += gap * float(widths.size() - 1);
    return total;
}
