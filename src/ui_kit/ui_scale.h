#pragma once
// The interface scale: one number that multiplies every size and font, chosen once at
// start-up from the override CORVID_UI_SCALE, else the mode saved in "ui_scale.txt", else
// the display's size. The system font size (for the "small" mode and the chat rows) comes
// from the platform's font settings object.
#include <QSize>
#include <QString>

// The saved mode: "auto", "small", "normal", "large" or a number as written; "auto" for an
// empty file or any other text. Read trimmed and lower-cased.
QString ui_scale_mode_from_text(const QString &text);
// "ui_scale.txt" in the data folder; "auto" when missing.
QString read_ui_scale_mode(const QString &dataDir);

// The override's value clamped to 0.35..2.0; false when unset, not a number or 0.1 or less.
// `given` (may be null) receives the value as written, before the clamp, for the log.
bool ui_scale_override(const QString &text, float *scale, float *given = nullptr);

// The scale from the display alone: by the short side, a little larger for tall screens.
float auto_ui_scale(const QSize &displayPixels);

// The scale the mode fixes; false for "auto" and numbers of 0.1 or less, which use the
// automatic value. `fontScale` is the system font scale (small mode only).
bool fixed_ui_scale_for_mode(const QString &mode, float fontScale, float *scale);
// The small mode's scale for a system font scale.
float small_ui_scale(float fontScale);

// Font scale of a font settings text ("font_size:n:<points>" relative to 8 points, clamped to
// 0.5..3.0); 1.0 and *systemPt = -1 when no size can be read.
float font_scale_from_settings_text(const QByteArray &text, double *systemPt);

// The system font scale, read from the platform's font settings at most once per second
// (a failed read is kept as long). fontH and base8H are always -1. Each pointer may be null.
float systemFontScaleToPt8(double *systemPt, int *fontH, int *base8H);
// Forgets the cached reading (tests).
void resetSystemFontScaleCache();
// How many times the font settings were read (tests).
int systemFontSettingsReads();

// Sizes the screens derive from the interface scale S: s = S clamped to 0.35..1.15, the
// header height H = max(72, 112 s), the login form's maximum width W = 720 S clamped to
// 420..840 and the chat list bar's left padding, which lines its menu icon up with the
// avatars below.
struct ScreenMetrics {
    float S;
    float s;
    float H;
    float W;
    float chatListBarLeftPadding;
};
ScreenMetrics screen_metrics(float S);
