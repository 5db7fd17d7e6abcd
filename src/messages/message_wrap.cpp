#include "messages/message_wrap.h"

#include <algorithm>

#include "messages/message_metrics.h"

MessageWrap compute_message_wrap(const MessageWrapInput &in) {
    MessageWrap r;
    if (!(in.width > 0)) return r;
    r.valid = true;
    const float s = message_layout_scale(in.uiScale);
    const float pad = 18 * s;
    r.available = std::max(0.0f, in.width - 2 * pad - in.senderColumn);
    const float padX = in.padX < 0 ? 18 * s : in.padX;

    float k;
    if (in.mediaRow)
        k = in.outgoing ? 0.85f : (in.senderColumn > 0 ? 1.0f : 0.85f);
    else
        k = in.voice ? 0.65f : 0.85f;
    // Example with s = 1, width 400 and no sender column: A = 400 − 36 = 364, a text row takes B =
    // 0.85 × 364 = 309.4, and with the default padding I = T = 309.4 − 36 = 273.4.
    r.bubble = std::max(r.available * k, 0.0f);
    r.inner = std::max(r.bubble - 2 * padX, 0.0f);

    if (!in.mediaRow) {
        r.text = r.inner;
        return r;
    }
    const float I = r.inner, B = r.bubble;
    const bool known = in.mediaW > 0 && in.mediaH > 0;
    float w, h;
    if (!in.videoNote) {
        float hMax = in.listHeight > 0 ? 0.7f * in.listHeight : 520 * s;
        hMax = std::max(hMax, 220 * s);
        if (known) {
            w = I;
            h = I * in.mediaH / in.mediaW;
            if (h > hMax) {
                h = hMax;
                w = hMax * in.mediaW / in.mediaH;
            }
        } else {
            w = I;
            h = std::max(std::min(0.75f * I, hMax), 120 * s);
        }
    } else {
        const float d = std::clamp(0.62f * r.available, 280.0f, 520.0f);
        w = h = std::min(d, I);
    }
    w = std::max(w, 0.0f);
    h = std::max(h, 0.0f);
    float outer = w + 2 * padX;
    if (outer > B) {
        outer = B;
        const float fit = std::max(B - 2 * padX, 0.0f);
        if (padX > 0 && w > fit) {
            w = fit;
            if (!in.videoNote && known && w > 0) h = w * in.mediaH / in.mediaW;
            if (in.videoNote) h = w;
        }
    }
    r.mediaW = w;
    r.mediaH = h;
    r.outer = outer;
    r.text = w;
    return r;
}
