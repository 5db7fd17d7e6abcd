#pragma once
// Sizes of the chat page, all derived from the interface scale S: the header height and its
// spacers and fonts, the pinned bar, the jump-to-bottom button and its margin.
struct ChatScreenMetrics {
    float S;  // the interface scale as detected
    float s;  // S clamped to 0.35..1.15: sizes
    float f;  // S clamped to 0.35..1.0: the pinned panel's font
    float H;  // header height, at least 72
    // Width of the header's back, call and overflow buttons: their 64-pixel icons keep their
    // size at every scale, so the buttons do not grow past them (8 px on each side) and leave
    // the title the room; never wider than the header is tall.
    float sideButton;
    float backSpacer;
    float avatarSpacer;
    float titleFont;     // percent of the default text size
    float subtitleFont;  // percent
    float letterFont;    // percent, the avatar placeholder letter
    float countFont;     // percent, the selection count
    float pinnedFont;    // percent
    float PH;            // pinned bar height, 36..72
    float pinnedPadding;
    float expandSide;  // the pinned panel's expand image
    float J;           // jump-to-bottom side, 72..120
    float M;           // jump-to-bottom right and bottom margin, at least 18
};

ChatScreenMetrics chat_screen_metrics(float S);
