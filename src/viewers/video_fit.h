#pragma once
// The video surface inside the page's body: the video's aspect ratio kept, as large as fits.
#include <QSizeF>

// body: the body's last layout frame; video: the picture size (below 1 in either: unknown).
// An unknown size fills the body.
QSizeF fitVideoSurface(QSizeF body, int videoWidth, int videoHeight);
