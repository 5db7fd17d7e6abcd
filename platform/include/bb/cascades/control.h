#pragma once
// The base of every visible node. Each node is a QWidget; the toolkit's own layout
// pass (see layout_scheduler.h) places them, so Qt layouts are never used here.
//
// Visibility is the node's own flag: isVisible() answers what setVisible() was
// given, whether or not the node is on screen yet, as product code expects.

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QVariantList>
#include <QWidget>
#include <limits>

#include "enums.h"

namespace bb::cascades {

class Container;
class LayoutProperties;
class GestureHandler;
class TouchBehavior;
class TouchEvent;

class VisualNode : public QWidget {
    Q_OBJECT
public:
    explicit VisualNode(QWidget* parent = nullptr);
    ~VisualNode() override;

    void setVisible(bool visible) override;
    bool isVisible() const { return m_visible; }
    void resetVisible() { setVisible(true); }

    void setOpacity(float opacity);
    float opacity() const { return m_opacity; }
    // The opacity a node is drawn with: its own times its ancestors', as a dimmed container
    // dims everything in it.
    float paintOpacity() const;
    void setTranslationX(float x);
    void setTranslationY(float y);
    float translationX() const { return m_translationX; }
    float translationY() const { return m_translationY; }

    void setTouchPropagationMode(TouchPropagationMode::Type mode) { m_touchMode = mode; }
    TouchPropagationMode::Type touchPropagationMode() const { return m_touchMode; }

    void addGestureHandler(GestureHandler* handler);
    void removeGestureHandler(GestureHandler* handler);
    QList<GestureHandler*> gestureHandlers() const;
    void addTouchBehavior(TouchBehavior* behavior);
    QList<TouchBehavior*> touchBehaviors() const;

    // Objects that live as long as the node (layout handlers and the like).
    void addAttachedObject(QObject* object);

    // Moves the node under another widget keeping its own visibility (QWidget
    // hides a widget whenever its parent changes).
    void attachTo(QWidget* parent);

    // Asks for a new layout pass of the window the node is in.
    void requestLayout();

signals:
    void visibleChanged(bool visible);
    void opacityChanged(float opacity);
    void touch(bb::cascades::TouchEvent* event);
    void touchCapture(bb::cascades::TouchEvent* event);

private:
    bool m_visible = true;
    bool m_reparenting = false;
    float m_opacity = 1.0f;
    float m_translationX = 0;
    float m_translationY = 0;
    TouchPropagationMode::Type m_touchMode = TouchPropagationMode::Full;
    QList<QPointer<GestureHandler>> m_gestures;
    QList<QPointer<TouchBehavior>> m_behaviors;
};

class Control : public VisualNode {
    Q_OBJECT
public:
    static constexpr float Unbounded = std::numeric_limits<float>::infinity();

    // A parent container, when given, takes the control as its last child.
    explicit Control(Container* parent = nullptr);
    ~Control() override;

    void setPreferredWidth(float w);
    void setPreferredHeight(float h);
    void setPreferredSize(float w, float h) {
        setPreferredWidth(w);
        setPreferredHeight(h);
    }
    void resetPreferredWidth();
    void resetPreferredHeight();
    void resetPreferredSize() {
        resetPreferredWidth();
        resetPreferredHeight();
    }
    float preferredWidth() const { return m_prefW; }
    float preferredHeight() const { return m_prefH; }
    bool isPreferredWidthSet() const { return m_prefWSet; }
    bool isPreferredHeightSet() const { return m_prefHSet; }
    void setMinWidth(float w);
    void setMinHeight(float h);
    void setMaxWidth(float w);
    void setMaxHeight(float h);
    void resetMinWidth() { setMinWidth(0); }
    void resetMinHeight() { setMinHeight(0); }
    void resetMaxWidth() { setMaxWidth(Unbounded); }
    void resetMaxHeight() { setMaxHeight(Unbounded); }
    float minWidth() const { return m_minW; }
    float minHeight() const { return m_minH; }
    float maxWidth() const { return m_maxW; }
    float maxHeight() const { return m_maxH; }

    void setLeftMargin(float v);
    void setRightMargin(float v);
    void setTopMargin(float v);
    void setBottomMargin(float v);
    float leftMargin() const { return m_margins[0]; }
    float topMargin() const { return m_margins[1]; }
    float rightMargin() const { return m_margins[2]; }
    float bottomMargin() const { return m_margins[3]; }

    void setHorizontalAlignment(HorizontalAlignment::Type a);
    void setVerticalAlignment(VerticalAlignment::Type a);
    HorizontalAlignment::Type horizontalAlignment() const { return m_hAlign; }
    VerticalAlignment::Type verticalAlignment() const { return m_vAlign; }

    // The control takes the properties object (deleting the one it had).
    void setLayoutProperties(LayoutProperties* properties);
    LayoutProperties* layoutProperties() const { return m_layoutProperties; }

    void setEnabled(bool enabled);
    bool isEnabled() const { return QWidget::isEnabled(); }
    void requestFocus();
    void loseFocus();

    // Size negotiation used by the layout pass. naturalWidth: the width the control
    // would take given at most `available` (preferred width when set); heightAt: its
    // height when it is `width` wide. Both respect the min/max bounds.
    qreal naturalWidth(qreal available);
    qreal heightAt(qreal width);

    // Places the control at `frame` (in its parent's coordinates) and lays out its
    // children. Translation is added on top of the frame.
    void applyFrame(const QRectF& frame);
    // Forgets this control's measured sizes and those of the controls around it whose size
    // follows it, and has the next pass place their children again. Controls elsewhere in
    // the window keep theirs.
    void expireLayout();
    // The same for a change among the children: a child came, went, moved or changed size.
    void expireChildLayout();
    // The last frame the layout pass gave this control (without translation).
    QRectF layoutFrame() const { return m_frame; }

    // Called for a tap whose target is this control or one of its children before
    // tap handlers run; returning true ends the tap here (buttons, links).
    virtual bool handleTap(const QPointF& localPos);

protected:
    // Content size without the preferred/min/max rules.
    virtual qreal contentNaturalWidth(qreal available);
    virtual qreal contentHeightAt(qreal width);
    // Places the children inside the current geometry.
    virtual void layoutChildren() {}
    // Any setter that changes the size or look calls this.
    void changed();
    // Whether the control's own size depends on its children's. A list's does not: a row
    // that changes has the list place its rows again, and the screen around it stays.
    virtual bool sizeFollowsChildren() const { return true; }
    void paintEvent(QPaintEvent* event) override;

private:
    float m_prefW = 0, m_prefH = 0;
    bool m_prefWSet = false, m_prefHSet = false;
    float m_minW = 0, m_minH = 0;
    float m_maxW = Unbounded, m_maxH = Unbounded;
    float m_margins[4] = {0, 0, 0, 0};
    HorizontalAlignment::Type m_hAlign = HorizontalAlignment::Left;
    VerticalAlignment::Type m_vAlign = VerticalAlignment::Top;
    LayoutProperties* m_layoutProperties = nullptr;
    QRectF m_frame;
    // Measurement cache, valid for one layout generation until the control expires it.
    quint64 m_cacheGen = 0;
    qreal m_cacheNatAvail = -1, m_cacheNat = 0;
    qreal m_cacheHWidth = -1, m_cacheH = 0;
    quint64 m_arrangedGen = 0;
    bool m_needsArrange = true;
};

// Nearest Control ancestor of a widget (skipping the toolkit's private widgets).
Control* parentControl(const QWidget* w);

}  // namespace bb::cascades

Q_DECLARE_METATYPE(bb::cascades::Control*)
