/*
 * Sizes the video surface to the largest box with the video's aspect ratio that fits the body,
 * each side kept between 1 and the body's side.
 */
#include "viewers/video_fit.h"

#include <algorithm>

QSizeF fitVideoSurface(QSizeF body, int videoWidth, int videoHeight) {
    const double bw = body.width(), bh = body.height();
    if (videoWidth < 1 || videoHeight < 1) return body;
    const double a = double(videoWidth) / double(videoHeight);
    double w, h;
    // A body narrower than the video takes the width: a 720x1000 body and a 1280x720 video give
    // 720x405.
    if (bw / bh < a) {
        w = bw;
        h = bw / a;
    } else {
        h = bh;
        w = bh * a;
    }
    w = std::min(std::max(w, 1.0), bw);
    h = std::min(std::max(h, 1.0), bh);
    return QSizeF(w, h);
}
