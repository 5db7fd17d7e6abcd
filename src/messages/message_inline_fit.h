#pragma once
// Whether a short text and its time share one line in the bubble. The length rule of the row
// (message_text_is_inline) only names the candidates; the widths the labels need at the
// current scale decide, so that a text that is short by its length but wide by its letters, a
// large interface scale or a time with a date and a year never cut the time off the line.
#include "messages/message_metrics.h"

struct InlineRowWidths {
    float text = 0;       // what the text label needs on one line
    float time = 0;       // what the time label needs
    bool status = false;  // an outgoing row's status icon follows the time
};

// True when text, gap, time and (when shown) the status gap and icon fit in lineWidth.
bool inline_row_fits(const InlineRowWidths &widths, const MessageMetrics &m, float lineWidth);
