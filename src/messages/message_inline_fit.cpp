/*
 * Adds the text width, the 12 s gap, the time width and, when shown, the status gap and icon, then
 * compares the sum with lineWidth; a line width of zero or below, or NaN, never fits.
 */
#include "messages/message_inline_fit.h"

bool inline_row_fits(const InlineRowWidths &widths, const MessageMetrics &m, float lineWidth) {
    if (!(lineWidth > 0)) return false;
    float needed = widths.text + 12 * m.s + widths.time;  // 12 s: the gap before the time
    if (widths.status) needed += m.statusGap + m.statusIcon;
    return needed <= lineWidth;
}
