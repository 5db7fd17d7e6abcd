/*
 * Derives every composer size from the interface scale S, each one clamped to a range or given a
 * floor, so extreme scales still give usable sizes.
 */
#include "conversation/composer/composer_metrics.h"

#include <algorithm>

ComposerMetrics composer_metrics(float S) {
    ComposerMetrics m{};
    m.S = S;
    m.sg = std::clamp(S, 0.35f, 1.15f);
    m.f = std::clamp(S, 0.35f, 1.0f);
    // Example: S=1.5 gives 96, which is clamped to 84, so textMax becomes 252.
    m.B = std::clamp(64 * S, 60.0f, 84.0f);
    m.textMax = 3 * m.B;
    m.RB = std::clamp(52 * S, 44.0f, 84.0f);
    m.V = std::clamp(280 * S, 220.0f, 360.0f);
    m.RH = std::clamp(48 * S, 44.0f, 72.0f);
    m.L = m.RH - 8;
    m.EH = std::max(240.0f, 360 * m.sg);
    m.ET = std::max(44.0f, 56 * m.sg);
    m.EU = std::max(3.0f, 4 * m.sg);
    m.EG = std::max(1.0f, 4 * m.sg);
    m.emojiMargin = std::max(6.0f, 10 * S);
    m.tabFont = 75 * m.f;
    m.emojiFont = 135 * m.f;
    return m;
}
