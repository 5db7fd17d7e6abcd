/*
 * Holds one content control inside a viewport child and moves it by an offset and a scale. Each
 * layout pass takes the content's unscaled size, applies the initial scaling once it can, clamps
 * the offset, and places the content at the centring shift minus the offset. It then reports the
 * visible content rectangle after the pass. setContent, zoomToPoint, scrollToPoint and
 * resetViewableArea only change that state and call changed(), while scrollBy places the content
 * at once.
 */
#include "bb/cascades/scrollview.h"

#include <QWheelEvent>

#include "layout_scheduler.h"

namespace bb::cascades {

ScrollView::ScrollView(Container* parent)
    : Control(parent), m_viewport(new QWidget(this)), m_props(new ScrollViewProperties(this)) {
    connect(m_props, &ScrollViewProperties::changed, this, [this] { changed(); });
}

ScrollView::ScrollView(Control* content, Container* parent) : ScrollView(parent) { setContent(content); }

// The previous content is deleted here. A new content starts at offset zero and waits for the
// initial scaling at the next layout.
void ScrollView::setContent(Control* content) {
    if (content == m_content) return;
    delete m_content;
    m_content = content;
    if (content) content->attachTo(m_viewport);
    m_offset = QPointF();
    m_initialPending = true;
    changed();
}

// The width follows the scroll mode. With horizontal scrolling the content takes its natural width
// against an effectively unbounded 1e6. Otherwise it fills the view, or takes its natural width
// capped at the view's when it is not Fill-aligned. The height is then asked at that width.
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

// AspectFit only shrinks: a 2000x1000 content in a 500x400 view gives min(1, 0.25, 0.4) = 0.25,
// and content already smaller stays at 1. Any zero size gives 1.
float ScrollView::initialScale() {
    if (m_props->initialScalingMethod() != ScalingMethod::AspectFit) return 1.0f;
    const QSizeF content = contentSizeUnscaled();
    if (content.width() <= 0 || content.height() <= 0 || width() <= 0 || height() <= 0) return 1.0f;
    return float(std::min<qreal>({1.0, width() / content.width(), height() / content.height()}));
}

// The pinch floor is never above 1 or the fitted scale, so fitted content can be zoomed back out
// to its fit.
float ScrollView::lowestScale() { return std::min({m_props->minContentScale(), 1.0f, initialScale()}); }

QPointF ScrollView::centringShift() {
    // Pages that scroll keep short content at their top; only a fitted picture is centred.
    if (m_props->initialScalingMethod() != ScalingMethod::AspectFit) return QPointF();
    const QSizeF s = contentSizeUnscaled() * m_scale;
    return QPointF(std::max<qreal>(0, (width() - s.width()) / 2), std::max<qreal>(0, (height() - s.height()) / 2));
}

// Offsets are in scaled pixels. Content 1200 high at scale 1 in a 400-high view allows y from 0 to
// 800, and content no larger than the view pins the offset to 0.
void ScrollView::clampOffset() {
    const QSizeF s = contentSizeUnscaled() * m_scale;
    m_offset.setX(std::clamp<qreal>(m_offset.x(), 0, std::max<qreal>(0, s.width() - width())));
    m_offset.setY(std::clamp<qreal>(m_offset.y(), 0, std::max<qreal>(0, s.height() - height())));
}

void ScrollView::layoutChildren() {
    m_viewport->setGeometry(rect());
    if (!m_content) return;
    const QSizeF unscaled = contentSizeUnscaled();
    // The initial scale waits until both the view and the content have a size, so an early pass
    // before sizes are known does not use it up.
    if (m_initialPending && width() > 0 && height() > 0 && unscaled.width() > 0 && unscaled.height() > 0) {
        m_initialPending = false;
        m_scale = initialScale();
        m_offset = QPointF();
    }
    clampOffset();
    m_shift = centringShift();
    // The frame is in viewport coordinates: moved by the centring shift, pulled up and left by the
    // offset, and sized by the scale.
    m_content->applyFrame(QRectF(m_shift - m_offset, unscaled * m_scale));
    notifyArea();
}

QRectF ScrollView::viewableArea() const {
    return QRectF((m_offset - m_shift) / m_scale, QSizeF(width(), height()) / m_scale);
}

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
    const float lo = lowestScale();
    const float hi = std::max(m_props->maxContentScale(), 1.0f);
    // Without pinch-to-zoom the asked scale is ignored and the scale returns to 1.
    m_scale = m_props->pinchToZoomEnabled() ? std::clamp(scale, lo, hi) : 1.0f;
    m_initialPending = false;  // a zoom asked for wins over the initial scaling
    // The point ends up in the middle of the view where the content allows.
    m_offset = QPointF(contentX * m_scale - width() / 2.0, contentY * m_scale - height() / 2.0);
    clampOffset();
    changed();
}

void ScrollView::resetViewableArea(ScrollAnimation::Type) {
    m_scale = 1.0f;
    m_offset = QPointF();
    m_initialPending = true;
    // The reset is reported even when the view ends where it stood.
    m_lastScale = -1;
    changed();
}

void ScrollView::scrollToPoint(float contentX, float contentY, ScrollAnimation::Type) {
    // The point is in unscaled content coordinates and lands at the view's top-left, as far as
    // clamping allows.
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
    // The content is placed at once instead of through changed(), so a drag moves it within the
    // same input event.
    layoutChildren();
}

void ScrollView::wheelEvent(QWheelEvent* event) {
    // angleDelta is in eighths of a degree, so one 120-unit notch scrolls 60 pixels. Rolling the
    // wheel away (positive) lowers the offset, toward the top.
    scrollBy(float(-event->angleDelta().x() / 2.0), float(-event->angleDelta().y() / 2.0));
    event->accept();
}

}  // namespace bb::cascades
