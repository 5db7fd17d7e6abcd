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
    // What is drawn now (null when nothing).
    QImage currentImage() const { return m_image; }

signals:
    void imageSourceChanged(const QUrl& source);

protected:
    qreal contentNaturalWidth(qreal available) override;
    qreal contentHeightAt(qreal width) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QUrl m_source;
    Image m_imageObject;
    QImage m_image;
    ScalingMethod::Type m_scaling = ScalingMethod::AspectFit;
    ImageViewLoadEffect::Type m_loadEffect = ImageViewLoadEffect::Default;
};

}  // namespace bb::cascades
