#pragma once
// A block of raw pixels that product code fills itself and hands to a toolkit Image.

#include <QImage>

namespace bb {

struct PixelFormat {
    enum Type { RGBX = 0, RGBA_Premultiplied = 1, RGBA = 2 };
};

class ImageData {
public:
    ImageData() = default;
    ImageData(PixelFormat::Type format, int width, int height);

    bool isValid() const { return !m_image.isNull(); }
    PixelFormat::Type format() const { return m_format; }
    int width() const { return m_image.width(); }
    int height() const { return m_image.height(); }
    int bytesPerLine() const { return m_image.isNull() ? 0 : int(m_image.bytesPerLine()); }
    unsigned char* pixels() { return m_image.isNull() ? nullptr : m_image.bits(); }
    const unsigned char* constPixels() const { return m_image.isNull() ? nullptr : m_image.constBits(); }

    // The pixels as a Qt image (bytes in R, G, B, A order, as product code writes them).
    QImage toImage() const { return m_image; }
    static ImageData fromImage(const QImage& image);

private:
    PixelFormat::Type m_format = PixelFormat::RGBA_Premultiplied;
    QImage m_image;  // shares pixels on copy, like the device's ImageData handle
};

}  // namespace bb
