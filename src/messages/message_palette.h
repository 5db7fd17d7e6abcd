#pragma once
// Colours of the message rows (32-bit ARGB), for the dark and the light theme.

struct ThemePair {
    unsigned light;
    unsigned dark;
    constexpr unsigned pick(bool isDark) const { return isDark ? dark : light; }
};

namespace msgcolour {
constexpr unsigned transparent = 0x00000000u;
constexpr ThemePair selection{0x222B7CFFu, 0x332B7CFFu};
constexpr ThemePair replyBar{0xFF2B7CFFu, 0xFF7FBAFFu};
constexpr ThemePair replyLabel{0xFF444444u, 0xFFCCCCCCu};
constexpr ThemePair senderLine{0xFF2B7CFFu, 0xFF7FBAFFu};
constexpr ThemePair incomingBubble{0xFFFFF8E1u, 0xB32A2A2Au};
constexpr ThemePair outgoingBubble{0xFFD7E6FFu, 0xB32F5F88u};
constexpr ThemePair commentsButton{0x66E6E6E6u, 0x662A2A2Au};
constexpr ThemePair commentsLabel{0xFF000000u, 0xCCFFFFFFu};
constexpr ThemePair chipText{0xFF000000u, 0xCCFFFFFFu};
constexpr ThemePair chipTextChosen{0xFFFFFFFFu, 0xFFFFFFFFu};
constexpr ThemePair chipBackground{0x66E6E6E6u, 0x662A2A2Au};
// A chosen chip's white count on the bright bubbles: an opaque, darker blue of the same hue.
constexpr ThemePair chipBackgroundChosen{0xFF0E6AFFu, 0x992F5F88u};
constexpr ThemePair textWithBubbles{0xFF111111u, 0xFFFFFFFFu};
constexpr ThemePair textPlainIncoming{0xFF111111u, 0xFFD7D7D7u};
constexpr ThemePair textPlainOutgoing{0xFF2B7CFFu, 0xFF7FBAFFu};
constexpr ThemePair timeLabel{0x99000000u, 0x99FFFFFFu};
constexpr unsigned placeholderFallback = 0xFF2B7CFFu;
// Media box, video button, progress bars and rings.
constexpr ThemePair videoBoxBackground{0xFFE6E6E6u, 0xFF1A1A1Au};
// The text of a picture that cannot be drawn, on videoBoxBackground.
constexpr ThemePair unreadablePictureText{0xFF555555u, 0xFFB0B0B0u};
constexpr ThemePair roundButton{0x802B7CFFu, 0x802F5F88u};
constexpr ThemePair progressTrack{0x33000000u, 0x33FFFFFFu};
constexpr ThemePair progressFill{0x99000000u, 0x99FFFFFFu};
// Rounded-square icon background of voice and file rows; opaque on the bright bubbles so the
// white play mark and file icon stand out.
constexpr ThemePair iconBackground{0xFF2B7CFFu, 0x802F5F88u};

// The text colour of message texts, voice labels and file names.
constexpr unsigned messageText(bool dark, bool bubblesEnabled, bool outgoing) {
    if (bubblesEnabled) return textWithBubbles.pick(dark);
    return outgoing ? textPlainOutgoing.pick(dark) : textPlainIncoming.pick(dark);
}
}  // namespace msgcolour
