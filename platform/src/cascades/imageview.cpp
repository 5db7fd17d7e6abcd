#include "bb/cascades/imageview.h"

#include <QPainter>
#include <QtMath>

namespace bb::cascades {

ImageView::ImageView(Container* parent) : Control(parent) {}

void ImageView::setImageSource(const QUrl& source) {
    m_source = source;
    m_imageObject = Image();
    // Only the header is read here; the pixels when the view draws or is asked for them, at
    // the size it shows them.
    m_sourcePath = localPathForUrl(source);
    m_sourceSize = decodablePictureSize(m_sourcePath);
    m_image = QImage();
    m_decodedFor = QSize();
    m_sourceUnreadable = false;
    changed();
    emit imageSourceChanged(source);
    if (!m_sourcePath.isEmpty() && !m_sourceSize.isValid()) reportUnreadable();
}

void ImageView::reportUnreadable() const {
    if (m_sourceUnreadable) return;
    m_sourceUnreadable = true;
    QMetaObject::invokeMethod(
        const_cast<ImageView*>(this),
        [view = const_cast<ImageView*>(this), source = m_source] { emit view->imageSourceFailed(source); },
        Qt::QueuedConnection);
}

void ImageView::resetImageSource() {
    m_source = QUrl();
    m_sourceUnreadable = false;
    m_sourcePath.clear();
    m_sourceSize = QSize();
    m_image = m_imageObject.toQImage();
    changed();
}

void ImageView::setImage(const Image& image) {
    m_imageObject = image;
    m_source = QUrl();
    m_sourceUnreadable = false;
    m_sourcePath.clear();
    m_sourceSize = QSize();
    m_image = image.toQImage();
    changed();
}

void ImageView::resetImage() {
    m_imageObject = Image();
    m_image = QImage();
    m_source = QUrl();
    m_sourceUnreadable = false;
    m_sourcePath.clear();
    m_sourceSize = QSize();
    changed();
}

QSize ImageView::naturalSize() const { return m_sourcePath.isEmpty() ? m_image.size() : m_sourceSize; }

QSize ImageView::decodeSizeForView() const {
    const QSize natural = m_sourceSize;
    // A view not on screen has no size of its own yet (a widget never shown reports Qt's
    // default geometry).
    if (!QWidget::isVisible() || width() <= 0 || height() <= 0 || m_scaling == ScalingMethod::None) return natural;
    const qreal ratio = devicePixelRatioF();
    const QSize view(qCeil(width() * ratio), qCeil(height() * ratio));
    // The picture as drawn: fitted into the view, or covering it; never above its own size.
    const Qt::AspectRatioMode mode =
        m_scaling == ScalingMethod::AspectFit ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding;
    const QSize shown = natural.scaled(view, mode);
    if (shown.width() >= natural.width() || shown.height() >= natural.height()) return natural;
    return shown.expandedTo(QSize(1, 1));
}

void ImageView::decodeForView() const {
    if (m_sourcePath.isEmpty() || !m_sourceSize.isValid()) return;
    QSize want = decodeSizeForView();
    if (want == m_decodedFor) return;
    if (!m_image.isNull() && m_decodedFor.isValid()) {
        const QSize held = m_decodedFor;
        const bool fits = want.width() <= held.width() && want.height() <= held.height();
        // What is held serves a view a little smaller (down to half its size): a pinch or a
        // resize does not decode the file again at every step.
        if (fits && want.width() * 2 >= held.width() && want.height() * 2 >= held.height()) return;
        // A view growing past what is held gets twice its size at once, for the same reason.
        if (!fits) want = m_sourceSize.scaled(want * 2, Qt::KeepAspectRatio).boundedTo(m_sourceSize);
    }
    // At its own size it is the picture every other user of the file shares in the cache.
    m_image = loadCachedImage(m_sourcePath, want == m_sourceSize ? QSize() : want);
    m_decodedFor = want;
    // The header passed but the pixels did not: the file is broken.
    if (m_image.isNull()) reportUnreadable();
}

QImage ImageView::currentImage() const {
    decodeForView();
    return m_image;
}

void ImageView::setScalingMethod(ScalingMethod::Type m) {
    m_scaling = m;
    update();
}

qreal ImageView::contentNaturalWidth(qreal) {
    const QSize natural = naturalSize();
    return natural.isValid() ? natural.width() : 0;
}

qreal ImageView::contentHeightAt(qreal width) {
    const QSize natural = naturalSize();
    if (!natural.isValid() || natural.isEmpty()) return 0;
    // A view narrower than its picture keeps the picture's proportions.
    if (width > 0 && width < natural.width() && m_scaling != ScalingMethod::None)
        return natural.height() * width / natural.width();
    return natural.height();
}

void ImageView::paintEvent(QPaintEvent*) {
    if (width() <= 0 || height() <= 0) return;
    decodeForView();
    if (m_image.isNull()) return;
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
