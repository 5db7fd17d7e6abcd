#include "bb/cascades/scrollview.h"

#include <QWheelEvent>

#include "layout_scheduler.h"

namespace bb::cascades {

ScrollView::ScrollView(Container* parent)
    : Control(parent), m_viewport(new QWidget(this)), m_props(new ScrollViewProperties(this)) {
    connect(m_props, &ScrollViewProperties::changed, this, [this] { changed(); });
}

ScrollView::ScrollView(Control* content, Container* parent) : ScrollView(parent) { setContent(content); }

void ScrollView::setContent(Control* content) {
    if (content == m_content) return;
    delete m_content;
    m_content = content;
    if (content) content->attachTo(m_viewport);
    m_offset = QPointF();
    changed();
}

QSizeF ScrollView::contentSizeUnscaled() {
    if (!m_content) return {};
    const ScrollMode::Type mode = m_props->scrollMode();
    const bool freeWidth = mode == ScrollMode::Both || mode == ScrollMode::Horizontal;
    qreal w = freeWidth ? m_content->naturalWidth(1e6) : width();
    if (!freeWidth && m_content->horizontalAlignment() != HorizontalAlignment::Fill)
        w = std::min<qreal>(m_content->naturalWidth(width()), width());
    const qreal h = m_content->heightAt(w);
    return QSizeF(w, h);
}

qreal ScrollView::contentNaturalWidth(qreal available) {
    return m_content ? std::min(m_content->naturalWidth(available), available) : 0;
}

qreal ScrollView::contentHeightAt(qreal width) { return m_content ? m_content->heightAt(width) : 0; }

void ScrollView::clampOffset() {
    const QSizeF s = contentSizeUnscaled() * m_scale;
    m_offset.setX(std::clamp<qreal>(m_offset.x(), 0, std::max<qreal>(0, s.width() - width())));
    m_offset.setY(std::clamp<qreal>(m_offset.y(), 0, std::max<qreal>(0, s.height() - height())));
}

void ScrollView::layoutChildren() {
    m_viewport->setGeometry(rect());
    if (!m_content) return;
    clampOffset();
    const QSizeF s = contentSizeUnscaled() * m_scale;
    m_content->applyFrame(QRectF(-m_offset, s));
    notifyArea();
}

QRectF ScrollView::viewableArea() const { return QRectF(m_offset / m_scale, QSizeF(width(), height()) / m_scale); }

void ScrollView::notifyArea() {
    const QRectF area = viewableArea();
    if (area == m_lastArea && m_scale == m_lastScale) return;
    m_lastArea = area;
    const bool scaleChanged = m_scale != m_lastScale;
    m_lastScale = m_scale;
    // Reported after the current pass, like layout frames.
    QMetaObject::invokeMethod(
        this,
        [this, area, s = m_scale, scaleChanged] {
            emit viewableAreaChanged(area, s);
            if (scaleChanged) emit contentScaleChanged(s);
        },
        Qt::QueuedConnection);
}

void ScrollView::zoomToPoint(float contentX, float contentY, float scale, ScrollAnimation::Type) {
    const float lo = std::min(m_props->minContentScale(), 1.0f);
    const float hi = std::max(m_props->maxContentScale(), 1.0f);
    m_scale = m_props->pinchToZoomEnabled() ? std::clamp(scale, lo, hi) : 1.0f;
    // The point ends up in the middle of the view where the content allows.
    m_offset = QPointF(contentX * m_scale - width() / 2.0, contentY * m_scale - height() / 2.0);
    clampOffset();
    changed();
}

void ScrollView::resetViewableArea(ScrollAnimation::Type) {
    m_scale = 1.0f;
    m_offset = QPointF();
    changed();
}

void ScrollView::scrollToPoint(float contentX, float contentY, ScrollAnimation::Type) {
    m_offset = QPointF(contentX * m_scale, contentY * m_scale);
    clampOffset();
    changed();
}

void ScrollView::scrollBy(float dx, float dy) {
    const ScrollMode::Type mode = m_props->scrollMode();
    if (mode == ScrollMode::None) return;
    if (mode == ScrollMode::Vertical) dx = 0;
    if (mode == ScrollMode::Horizontal) dy = 0;
    m_offset += QPointF(dx, dy);
    clampOffset();
    layout::schedule();
    layoutChildren();
}

void ScrollView::wheelEvent(QWheelEvent* event) {
    scrollBy(float(-event->angleDelta().x() / 2.0), float(-event->angleDelta().y() / 2.0));
    event->accept();
}

}  // namespace bb::cascades
