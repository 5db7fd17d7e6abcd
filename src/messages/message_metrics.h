#pragma once
// Sizes of a message row derived from the interface scale: s (layout) is the scale clamped
// to 0.35..1.15, f (fonts) the scale clamped to 0.35..1.0. Every fixed size of the row's
// tree and of its layout handlers comes from here.

struct MessageMetrics {
    float s;               // layout scale
    float f;               // font scale
    float avatar;          // 144 s: avatar side and indented sender column
    float avatarGap;       // 24 s
    float rootPad;         // 18 s: horizontal padding of msg_root
    float statusIcon;      // max(40 s, 24)
    float statusGap;       // max(4 s, 2)
    float iconBox;         // max(44 s, 28): voice and file icon boxes before their rows lay out
    float videoButton;     // max(72 s, 48)
    float progressHeight;  // max(6 s, 4)
    float replyPadding;    // max(6 s, 4)
    float chipPadV;        // max(6 s, 2)
    int bubbleRadius;      // radius of the rounded bubble picture
};

MessageMetrics message_metrics(float uiScale);

float message_layout_scale(float uiScale);
float message_font_scale(float uiScale);

// Radius of the bubble picture drawn by the bubble layout handler: 8 below a scale of
// 0.35, 21 above 1.15, otherwise 18 scale rounded, at least 8.
int message_bubble_radius(float uiScale);

// The one corner rule of rounded squares: (18 n + 53) / 106, at least 2.
int rounded_square_radius(int side);
