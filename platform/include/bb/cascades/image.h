#pragma once
// A picture for an ImageView or a Tab: loaded from a file or made from ImageData.

#include <QImage>
#include <QMargins>
#include <QSize>
#include <QUrl>

class QPainter;
class QRectF;

#include "../imagedata.h"
#include "corvid/platform/picture_reader.h"

namespace bb::cascades {

class Image {
public:
    Image() = default;
    Image(const QUrl& source);         // NOLINT: the device's Image converts from a URL
    Image(const bb::ImageData& data);  // NOLINT: and from pixel data
    bool isNull() const { return m_image.isNull(); }
    QUrl source() const { return m_source; }
    QImage toQImage() const { return m_image; }
    // A nine-slice image (the device reads these margins from the asset's metadata): the
    // corners keep their pixels, the edges stretch along one axis and the middle along both,
    // so one small picture serves every size. Empty margins: the picture is simply scaled.
    void setNineSliceMargins(const QMargins& margins) { m_nineSlice = margins; }
    QMargins nineSliceMargins() const { return m_nineSlice; }

private:
    QUrl m_source;
    QImage m_image;
    QMargins m_nineSlice;
};

// Draws a picture into target by its nine-slice margins; where target is narrower or lower
// than two margins, the margins shrink in proportion so the corners still meet.
void drawNineSlice(QPainter& painter, const QRectF& target, const QImage& image, const QMargins& margins);

// Resolves "file:///...", plain paths and "asset:///x" (the application's
// assets folder) to a local file path; empty for anything else.
QString localPathForUrl(const QUrl& url);
// The most pixels a picture may have to be decoded (4096 x 4096).
constexpr qint64 kMaxDecodedPixels = corvid::platform::kMaxPicturePixels;
// The size a picture file is decoded at when nothing asks for less: its declared size, a side
// above 4096 scaled to 4096. Invalid when the picture reader (corvid/platform/picture_reader.h)
// refuses it: no regular file, not a format its origin may be drawn in (a peer's pictures are
// rasters only), more than 4096 x 4096 pixels declared, or a broken header.
QSize decodablePictureSize(const QString& path);
// Loads a picture through a small cache keyed by path, size, modification time and the size
// asked for, so a file rewritten in place is read again. A picture that may not be decoded
// (decodablePictureSize) is null, and so is one whose pixels are broken. A valid fit decodes
// it no larger than fits into fit, its proportions kept.
QImage loadCachedImage(const QString& path, const QSize& fit = QSize());
// The most the cache keeps, in bytes of decoded pixels, and what it keeps now.
qint64 decodedImageCacheBudget();
qint64 decodedImageCacheBytes();
// Drops the cached pictures that nothing else holds (no view shows them); those on screen
// stay, as they cost nothing more. A screen that was left calls it once its views are gone.
void releaseUnsharedCachedImages();

}  // namespace bb::cascades
