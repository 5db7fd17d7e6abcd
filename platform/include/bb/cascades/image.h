#pragma once
// A picture for an ImageView or a Tab: loaded from a file or made from ImageData.

#include <QImage>
#include <QUrl>

#include "../imagedata.h"

namespace bb::cascades {

class Image {
public:
    Image() = default;
    Image(const QUrl& source);         // NOLINT: the device's Image converts from a URL
    Image(const bb::ImageData& data);  // NOLINT: and from pixel data
    bool isNull() const { return m_image.isNull(); }
    QUrl source() const { return m_source; }
    QImage toQImage() const { return m_image; }

private:
    QUrl m_source;
    QImage m_image;
};

// Resolves "file:///...", plain paths and "asset:///x" (the application's
// assets folder) to a local file path; empty for anything else.
QString localPathForUrl(const QUrl& url);
// Loads a picture through a small cache keyed by path, size and modification
// time, so a file rewritten in place is read again. A picture whose header declares more
// than 4096 x 4096 pixels is not decoded (null); a longer side is decoded scaled to 4096.
QImage loadCachedImage(const QString& path);

}  // namespace bb::cascades
