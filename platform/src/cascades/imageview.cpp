#include "bb/cascades/imageview.h"

#include <QPainter>

namespace bb::cascades {

ImageView::ImageView(Container* parent) : Control(parent) {}

void ImageView::setImageSource(const QUrl& source) {
    m_source = source;
    m_imageObject = Image();
    m_image = loadCachedImage(localPathForUrl(source));
    changed();
    emit imageSourceChanged(source);
}

void ImageView::resetImageSource() {
    m_source = QUrl();
    m_image = m_imageObject.toQImage();
    changed();
}

void ImageView::setImage(const Image& image) {
    m_imageObject = image;
    m_source = QUrl();
    m_image = image.toQImage();
    changed();
}

void ImageView::resetImage() {
    m_imageObject = Image();
    m_image = QImage();
    m_source = QUrl();
    changed();
}

void ImageView::setScalingMethod(ScalingMethod::Type m) {
    m_scaling = m;
    update();
}

qreal ImageView::contentNaturalWidth(qreal) { return m_image.isNull() ? 0 : m_image.width(); }

qreal ImageView::contentHeightAt(qreal width) {
    if (m_image.isNull()) return 0;
    // A view narrower than its picture keeps the picture's proportions.
    if (width > 0 && width < m_image.width() && m_scaling != ScalingMethod::None)
        return m_image.height() * width / m_image.width();
    return m_image.height();
}

void ImageView::paintEvent(QPaintEvent*) {
    if (m_image.isNull() || width() <= 0 || height() <= 0) return;
    QPainter p(this);
    p.setOpacity(paintOpacity());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF view = size();
    const QSizeF img = m_image.size();
    QRectF target;
    switch (m_scaling) {
        case ScalingMethod::Fill:
            target = QRectF(QPointF(0, 0), view);
            break;
        case ScalingMethod::None:
            target = QRectF(QPointF((view.width() - img.width()) / 2, (view.height() - img.height()) / 2), img);
            break;
        case ScalingMethod::AspectFill: {
            const QSizeF s = img.scaled(view, Qt::KeepAspectRatioByExpanding);
            target = QRectF(QPointF((view.width() - s.width()) / 2, (view.height() - s.height()) / 2), s);
            break;
        }
        default: {
            const QSizeF s = img.scaled(view, Qt::KeepAspectRatio);
            target = QRectF(QPointF((view.width() - s.width()) / 2, (view.height() - s.height()) / 2), s);
            break;
        }
    }
    p.setClipRect(rect());
    p.drawImage(target, m_image);
}

}  // namespace bb::cascades
