/*
 * Turns the interface scale S into the chat page's sizes: most follow S clamped to 0.35..1.15, the
 * pinned font follows S capped at 1.0, and the jump button follows raw S.
 */
#include "conversation/chat_screen_metrics.h"

#include <QtGlobal>

ChatScreenMetrics chat_screen_metrics(float S) {
    ChatScreenMetrics m{};
    m.S = S;
    m.s = qBound(0.35f, S, 1.15f);
    m.f = qBound(0.35f, S, 1.0f);
    // At S = 0.5, 112 × 0.5 gives 56, so H stays at its floor of 72 and sideButton is 72.
    m.H = qMax(72.0f, 112.0f * m.s);
    m.sideButton = qMin(m.H, 80.0f);
    m.backSpacer = 28.0f * m.s;
    m.avatarSpacer = 14.0f * m.s;
    m.titleFont = 99.0f * m.s;
    m.subtitleFont = 70.0f * m.s;
    m.letterFont = 130.0f * m.s;
    m.countFont = 115.0f * m.s;
    m.pinnedFont = 85.0f * m.f;
    m.PH = qBound(36.0f, 57.2f * m.s, 72.0f);
    m.pinnedPadding = 18.0f * m.s;
    m.expandSide = qMax(18.0f, 0.56f * m.PH);
    m.J = qBound(72.0f, 88.0f * S, 120.0f);
    m.M = qMax(18.0f, 14.0f * S);
    return m;
}
