#pragma once
// Sizes of the composer area, all derived from the interface scale S.
struct ComposerMetrics {
    float S;            // the interface scale as detected
    float sg;           // S clamped to 0.35..1.15: sizes of the emoji panel
    float f;            // S clamped to 0.35..1.0: the emoji tab font
    float B;            // side of the composer row's square buttons, 60..84
    float textMax;      // the text area's greatest height, 3B: four to six lines; longer texts scroll
    float RB;           // reply and edit bar height, 44..84
    float V;            // video-message viewfinder side, 220..360
    float RH;           // voice recording bar height, 44..72
    float L;            // lock box side: RH - 8
    float EH;           // emoji panel height, at least 240
    float ET;           // emoji tab row height, at least 44
    float EU;           // emoji tab underline height, at least 3
    float EG;           // emoji grid cell spacing, at least 1
    float emojiMargin;  // the emoji button's left margin, at least 6
    float tabFont;      // percent of the default text size
    float emojiFont;    // percent, the emoji cells
};

ComposerMetrics composer_metrics(float S);
