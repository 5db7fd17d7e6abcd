/*
 * Base classes for the widget tree. VisualNode adds remembered visibility, opacity, translation,
 * gesture handlers and touch behaviours to QWidget. Control adds size limits, preferred sizes,
 * margins, alignment and cached measurement for the layout pass. A change to size-related state
 * calls changed, which clears the measurement caches upward while parents size from their
 * children, marks every ancestor for rearranging and schedules a pass. naturalWidth and heightAt
 * cache per layout generation, and applyFrame places a control and lays out its children only when
 * needed; LayoutUpdateHandler reports a control's frame whenever it changes.
 */
#include "bb/cascades/control.h"

#include <QApplication>
#include <QPainter>
#include <cmath>

#include "bb/cascades/container.h"
#include "bb/cascades/gestures.h"
#include "bb/cascades/layouts.h"
#include "layout_scheduler.h"

namespace bb::cascades {

namespace {

// A field that is hidden keeps no keyboard focus: its cursor would go on blinking, and waking
// the program, where nobody sees it. Qt hands the focus on only to a visible widget, and when
// there is none (one screen hidden before the next is shown) the hidden one keeps it.
void dropHiddenFocus(QWidget* hidden) {
    // Both the application's focus widget and the window's remembered focus widget are checked.
    // Either one inside the hidden node loses focus.
    for (QWidget* focused : {QApplication::focusWidget(), hidden->window()->focusWidget()})
        if (focused && (focused == hidden || hidden->isAncestorOf(focused))) focused->clearFocus();
}

}  // namespace

VisualNode::VisualNode(QWidget* parent) : QWidget(parent) {}

VisualNode::~VisualNode() = default;

void VisualNode::setVisible(bool visible) {
    if (m_reparenting) {
        // QWidget hides a widget while moving it; that is not the node's own choice.
        QWidget::setVisible(visible);
        return;
    }
    // m_visible keeps the visibility the node was asked for, whatever state QWidget itself is in.
    const bool changedFlag = m_visible != visible;
    m_visible = visible;
    if (!visible) dropHiddenFocus(this);
    // A node without a parent widget would become a window of its own if shown.
    if (parentWidget()) QWidget::setVisible(visible);
    if (changedFlag) {
        // The node's parent lays out one child more or less.
        if (parentWidget()) layout::invalidateAround(parentWidget());
        emit visibleChanged(visible);
    }
}

void VisualNode::attachTo(QWidget* parent) {
    QWidget* const old = parentWidget();
    // Reparenting hides the widget, so the wanted visibility is saved and applied again under the
    // new parent. Without a parent the widget stays hidden.
    const bool visible = m_visible;
    m_reparenting = true;
    QWidget::setParent(parent);
    m_reparenting = false;
    m_visible = visible;
    if (parent) QWidget::setVisible(visible);
    // Both the old parent and the new one lay out again, because one loses a child and the other
    // gains one.
    if (old && old != parent) layout::invalidateAround(old);
    if (parent) layout::invalidateAround(parent);
}

float VisualNode::paintOpacity() const {
    float result = m_opacity;
    // Opacity multiplies down the QObject chain, so a node at 0.5 under a parent at 0.5 paints at
    // 0.25.
    for (const QObject* up = parent(); up; up = up->parent())
        if (const auto* node = qobject_cast<const VisualNode*>(up)) result *= node->opacity();
    return result;
}

void VisualNode::setOpacity(float opacity) {
    if (m_opacity == opacity) return;
    m_opacity = opacity;
    update();
    emit opacityChanged(opacity);
}

// The parent adds the translation when it places the node.
void VisualNode::setTranslationX(float x) {
    // Translation moves the node without changing its size, so only the parent needs to place its
    // children again.
    m_translationX = x;
    if (parentWidget()) layout::invalidateAround(parentWidget());
}

void VisualNode::setTranslationY(float y) {
    m_translationY = y;
    if (parentWidget()) layout::invalidateAround(parentWidget());
}

void VisualNode::addGestureHandler(GestureHandler* handler) {
    if (!handler) return;
    // The handler becomes a child of this node, and adding the same handler twice keeps only one
    // entry.
    if (handler->parent() != this) handler->setParent(this);
    for (const auto& g : m_gestures)
        if (g == handler) return;
    m_gestures.append(handler);
}

void VisualNode::removeGestureHandler(GestureHandler* handler) { m_gestures.removeAll(handler); }

QList<GestureHandler*> VisualNode::gestureHandlers() const {
    QList<GestureHandler*> out;
    for (const auto& g : m_gestures)
        if (g) out.append(g);
    return out;
}

void VisualNode::addTouchBehavior(TouchBehavior* behavior) {
    if (!behavior) return;
    // A behaviour is adopted only when it has no parent yet, and it is not checked for duplicates.
    if (!behavior->parent()) behavior->setParent(this);
    m_behaviors.append(behavior);
}

QList<TouchBehavior*> VisualNode::touchBehaviors() const {
    QList<TouchBehavior*> out;
    for (const auto& b : m_behaviors)
        if (b) out.append(b);
    return out;
}

void VisualNode::addAttachedObject(QObject* object) {
    if (object && object->parent() != this) object->setParent(this);
}

void VisualNode::requestLayout() { layout::invalidateAround(this); }

// --- Control ---------------------------------------------------------------

Control::Control(Container* parent) : VisualNode(nullptr) {
    // The control is created without a parent widget; add then reparents it through attachTo and
    // triggers layout.
    if (parent) parent->add(this);
}

Control::~Control() { delete m_layoutProperties; }

void Control::changed() {
    expireLayout();
    update();
}

// Every control up the chain is marked for arranging. Size caches are cleared only up to the first
// parent whose size does not follow its children: for A under fixed-size B under C, only A's
// caches are cleared, while B and C are just marked.
void Control::expireLayout() {
    bool sizes = true;
    for (Control* c = this; c;) {
        if (sizes) {
            c->m_cacheNatAvail = -1;
            c->m_cacheHWidth = -1;
        }
        c->m_needsArrange = true;
        Control* const up = parentControl(c);
        if (up && !up->sizeFollowsChildren()) sizes = false;
        c = up;
    }
    layout::schedule();
}

// When the control's size follows its children, a child change may resize it, so the full expiry
// runs.
void Control::expireChildLayout() {
    if (sizeFollowsChildren()) {
        expireLayout();
        return;
    }
    // The control keeps its size: it only places its children again, and the controls
    // above it only need to reach it.
    for (Control* c = this; c; c = parentControl(c)) c->m_needsArrange = true;
    layout::schedule();
}

namespace layout {

// A plain QWidget passes the notice to the nearest Control above it. With none above it, only a
// layout pass is scheduled.
void invalidateAround(QWidget* w) {
    Control* c = qobject_cast<Control*>(w);
    if (!c) c = parentControl(w);
    if (c)
        c->expireChildLayout();
    else
        schedule();
}

}  // namespace layout

// Each generated setter ignores an equal value and otherwise expires the layout.
#define CORVID_SETTER(name, field) \
    void Control::name(float v) {  \
        if (field == v) return;    \
        field = v;                 \
        changed();                 \
    }

CORVID_SETTER(setMinWidth, m_minW)
CORVID_SETTER(setMinHeight, m_minH)
CORVID_SETTER(setMaxWidth, m_maxW)
CORVID_SETTER(setMaxHeight, m_maxH)
CORVID_SETTER(setLeftMargin, m_margins[0])
CORVID_SETTER(setTopMargin, m_margins[1])
CORVID_SETTER(setRightMargin, m_margins[2])
CORVID_SETTER(setBottomMargin, m_margins[3])
#undef CORVID_SETTER

void Control::setPreferredWidth(float w) {
    // An equal value is skipped only once the preferred width is set, so a first call with 0 still
    // takes effect.
    if (m_prefWSet && m_prefW == w) return;
    m_prefW = w;
    m_prefWSet = true;
    changed();
}

void Control::setPreferredHeight(float h) {
    if (m_prefHSet && m_prefH == h) return;
    m_prefH = h;
    m_prefHSet = true;
    changed();
}

void Control::resetPreferredWidth() {
    m_prefWSet = false;
    m_prefW = 0;
    changed();
}

void Control::resetPreferredHeight() {
    m_prefHSet = false;
    m_prefH = 0;
    changed();
}

void Control::setHorizontalAlignment(HorizontalAlignment::Type a) {
    m_hAlign = a;
    changed();
}

void Control::setVerticalAlignment(VerticalAlignment::Type a) {
    m_vAlign = a;
    changed();
}

void Control::setLayoutProperties(LayoutProperties* properties) {
    if (properties == m_layoutProperties) return;
    delete m_layoutProperties;
    m_layoutProperties = properties;
    if (properties) properties->setParent(this);
    changed();
}

void Control::setEnabled(bool enabled) {
    QWidget::setEnabled(enabled);
    update();
}

void Control::requestFocus() { setFocus(Qt::OtherFocusReason); }

void Control::loseFocus() { clearFocus(); }

// hi is applied first, so lo wins when they conflict: v 50 with lo 100 and hi 80 gives 100.
static qreal clampTo(qreal v, qreal lo, qreal hi) {
    if (v > hi) v = hi;
    if (v < lo) v = lo;
    return v;
}

qreal Control::naturalWidth(qreal available) {
    // Cached sizes are valid only within one layout generation, so a new pass starts with empty
    // caches.
    if (m_cacheGen != layout::generation()) {
        m_cacheGen = layout::generation();
        m_cacheNatAvail = -1;
        m_cacheHWidth = -1;
    }
    // The cache is keyed on the exact width offered, and any other width measures again. A
    // preferred width replaces content measurement but is still clamped to the limits.
    if (m_cacheNatAvail == available) return m_cacheNat;
    const qreal w = m_prefWSet ? m_prefW : contentNaturalWidth(std::max<qreal>(0, available));
    m_cacheNat = clampTo(w, m_minW, m_maxW);
    m_cacheNatAvail = available;
    return m_cacheNat;
}

qreal Control::heightAt(qreal width) {
    if (m_cacheGen != layout::generation()) {
        m_cacheGen = layout::generation();
        m_cacheNatAvail = -1;
        m_cacheHWidth = -1;
    }
    if (m_cacheHWidth == width) return m_cacheH;
    const qreal h = m_prefHSet ? m_prefH : contentHeightAt(std::max<qreal>(0, width));
    m_cacheH = clampTo(h, m_minH, m_maxH);
    m_cacheHWidth = width;
    return m_cacheH;
}

qreal Control::contentNaturalWidth(qreal) { return 0; }

qreal Control::contentHeightAt(qreal) { return 0; }

void Control::applyFrame(const QRectF& frame) {
    m_frame = frame;
    // Translation is added to the widget geometry only, so m_frame keeps the frame the layout
    // gave. Sizes are rounded, and negative sizes become 0.
    const QRect r(qRound(frame.x() + translationX()), qRound(frame.y() + translationY()),
                  std::max(0, int(std::lround(frame.width()))), std::max(0, int(std::lround(frame.height()))));
    const bool resized = r.size() != size();
    if (geometry() != r) setGeometry(r);
    // Children only need placing again when the size or anything measured inside changed.
    if (!resized && !m_needsArrange && m_arrangedGen == layout::generation()) return;
    // Recording the generation means a second placement in the same pass, with no resize or mark,
    // skips the children.
    m_arrangedGen = layout::generation();
    m_needsArrange = false;
    layoutChildren();
}

bool Control::handleTap(const QPointF&) { return false; }

void Control::paintEvent(QPaintEvent*) {}

// Returns the nearest Control ancestor, skipping plain widgets, or null for a null widget or when
// there is no such ancestor.
Control* parentControl(const QWidget* w) {
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget()) {
        if (auto* c = qobject_cast<Control*>(p)) return c;
    }
    return nullptr;
}

// --- touch objects and layout notices ------------------------------------

TouchEvent::TouchEvent(TouchType::Type type, const QPointF& windowPos, const QPointF& localPos,
                       PropagationPhase::Type phase, VisualNode* target)
    : m_type(type), m_window(windowPos), m_local(localPos), m_phase(phase), m_target(target) {}

void TouchBehavior::addTouchReaction(TouchReaction* reaction) {
    if (!reaction) return;
    reaction->setParent(this);
    m_reactions.append(reaction);
}

// True only for a StartTracking reaction that matches both the touch type and the phase.
bool TouchBehavior::tracks(TouchType::Type type, PropagationPhase::Type phase) const {
    for (const TouchReaction* r : m_reactions)
        if (r->eventType() == type && r->phase() == phase && r->response() == TouchResponse::StartTracking) return true;
    return false;
}

// The target is also the QObject parent, so the handler is deleted with the control it watches.
LayoutUpdateHandler::LayoutUpdateHandler(Control* target) : LayoutUpdateHandler(target, target) {}

LayoutUpdateHandler::LayoutUpdateHandler(QObject* parent, Control* target) : QObject(parent), m_target(target) {
    // A layout pass is scheduled so that the first frame gets reported without waiting for another
    // change.
    layout::addFrameWatcher(this);
    layout::schedule();
}

LayoutUpdateHandler::~LayoutUpdateHandler() { layout::removeFrameWatcher(this); }

bool LayoutUpdateHandler::deliverIfChanged() {
    if (!m_target) return false;
    QWidget* top = m_target->window();
    // Nothing is reported while the window or the target is hidden, or when the target is itself
    // the window.
    if (!top || !top->isVisible() || !m_target->isVisibleTo(top) || top == m_target) return false;
    const QRectF frame = m_target->layoutFrame();
    // The first visible frame is always reported, and after that only frames that differ from the
    // last one.
    if (m_reported && frame == m_last) return false;
    m_reported = true;
    m_last = frame;
    emit layoutFrameChanged(frame);
    return true;
}

// Properties and layouts belong to the control they describe once it takes them.
void LayoutProperties::changed() {
    // Without a widget owner, only a pass is scheduled.
    if (auto* owner = qobject_cast<QWidget*>(parent()))
        layout::invalidateAround(owner);
    else
        layout::schedule();
}

void Layout::changed() {
    if (auto* owner = qobject_cast<QWidget*>(parent()))
        layout::invalidateAround(owner);
    else
        layout::schedule();
}

}  // namespace bb::cascades
