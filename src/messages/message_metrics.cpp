/*
 * Turns the interface scale into a row's sizes: the scale is clamped once for layout and once for
 * fonts, each size is the layout scale times a base kept above a floor, and the bubble radius has
 * its own clamped rule.
 */
#include "messages/message_metrics.h"

#include <algorithm>

namespace {
float clampf(float v, float lo, float hi) { return std::min(hi, std::max(lo, v)); }
}  // namespace

float message_layout_scale(float uiScale) { return clampf(uiScale, 0.35f, 1.15f); }
float message_font_scale(float uiScale) { return clampf(uiScale, 0.35f, 1.0f); }

int message_bubble_radius(float uiScale) {
    if (uiScale < 0.35f) return 8;
    if (uiScale > 1.15f) return 21;
    return std::max(8, static_cast<int>(18 * uiScale + 0.5f));
}

// Rounds 18 n / 106 to the nearest whole: a side of 53 gives (954 + 53) / 106 = 9.
int rounded_square_radius(int side) { return std::max(2, (18 * side + 53) / 106); }

MessageMetrics message_metrics(float uiScale) {
    MessageMetrics m{};
    m.s = message_layout_scale(uiScale);
    m.f = message_font_scale(uiScale);
    const float s = m.s;
    m.avatar = 144 * s;
    m.avatarGap = 24 * s;
    m.rootPad = 18 * s;
    m.statusIcon = std::max(40 * s, 24.0f);
    m.statusGap = std::max(4 * s, 2.0f);
    m.iconBox = std::max(44 * s, 28.0f);
    m.videoButton = std::max(72 * s, 48.0f);
    m.progressHeight = std::max(6 * s, 4.0f);
    m.replyPadding = std::max(6 * s, 4.0f);
    m.chipPadV = std::max(6 * s, 2.0f);
    m.bubbleRadius = message_bubble_radius(uiScale);
    return m;
}
