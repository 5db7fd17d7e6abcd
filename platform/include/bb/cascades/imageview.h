#pragma once
// Shows a picture from a file or an Image, drawn by its scaling method. Without a
// preferred size it takes the picture's own size.

#include <QImage>
#include <QUrl>

#include "control.h"
#include "image.h"

namespace bb::cascades {

class ImageView : public Control {
    Q_OBJECT
public:
    explicit ImageView(Container* parent = nullptr);
    void setImageSource(const QUrl& source);
    QUrl imageSource() const { return m_source; }
    void resetImageSource();
    void setImage(const Image& image);
    Image image() const { return m_imageObject; }
    void resetImage();
    void setScalingMethod(ScalingMethod::Type m);
    ScalingMethod::Type scalingMethod() const { return m_scaling; }
    void setLoadEffect(ImageViewLoadEffect::Type e) { m_loadEffect = e; }
    ImageViewLoadEffect::Type loadEffect() const { return m_loadEffect; }
    // What is drawn now (null when nothing). A picture from a file is decoded at the size the
    // view draws it, once the view has a size (before that at its own size).
    QImage currentImage() const;
    // The picture's own size as far as its header tells (a side above 4096 scaled to 4096),
    // without decoding it; invalid when there is none or it cannot be drawn.
    QSize pictureSize() const { return naturalSize(); }
    // The image source's picture cannot be drawn: the picture reader refuses it (not a
    // regular file, a format its origin may not be drawn in, beyond its bounds) or its pixels
    // are broken. False without an image source, or while it is drawable as far as known.
    bool imageSourceUnreadable() const { return m_sourceUnreadable; }

signals:
    void imageSourceChanged(const QUrl& source);
    // The picture of `source` cannot be drawn (imageSourceUnreadable). Sent once for a source,
    // after the current turn of the event loop, so a receiver never runs inside a bind or a
    // paint; a receiver compares `source` with imageSource(), which may have moved on.
    void imageSourceFailed(const QUrl& source);

protected:
    qreal contentNaturalWidth(qreal available) override;
    qreal contentHeightAt(qreal width) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The picture's size as this view lays it out: the file's decodable size, or the image's.
    QSize naturalSize() const;
    // The size the file's picture is decoded at for the view's present size.
    QSize decodeSizeForView() const;
    void decodeForView() const;
    void reportUnreadable() const;

    QUrl m_source;
    Image m_imageObject;
    QString m_sourcePath;  // the file of m_source, empty when the picture is an Image
    QSize m_sourceSize;    // its decodable size, invalid when it may not be decoded
    mutable QImage m_image;
    mutable QSize m_decodedFor;  // the size m_image was decoded for
    mutable bool m_sourceUnreadable = false;
    ScalingMethod::Type m_scaling = ScalingMethod::AspectFit;
    ImageViewLoadEffect::Type m_loadEffect = ImageViewLoadEffect::Default;
};

}  // namespace bb::cascades
