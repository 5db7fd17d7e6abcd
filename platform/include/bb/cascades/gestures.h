#pragma once
// Taps, touches and layout notices.
//
// Touch delivery for one touch point: Down goes to the innermost control under the
// point (skipping pass-through controls) as AtTarget, then to each ancestor as
// Bubbling; before that every ancestor gets touchCapture() with Capturing. When a
// control on that path has a TouchReaction(Down, its phase, StartTracking) the touch
// stays with that path: moves and the release go to it wherever they happen.
// A drag beyond the tap distance inside a list or scroll view scrolls it either way,
// and the touched path gets a Cancel.
// Without tracking each move and the release go to the control under the point.
// A release close to the press is a tap: the target's handleTap() runs, then the
// tap handlers of the innermost control that has any (only those).
// A mouse on a desktop window drives the same sequence.

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>

#include "control.h"
#include "enums.h"

namespace bb::cascades {

class VisualNode;
class Control;

class Event : public QObject {
    Q_OBJECT
public:
    explicit Event(QObject* parent = nullptr) : QObject(parent) {}
};

class TouchEvent : public Event {
    Q_OBJECT
public:
    TouchEvent(TouchType::Type type, const QPointF& windowPos, const QPointF& localPos, PropagationPhase::Type phase,
               VisualNode* target);
    TouchType::Type touchType() const { return m_type; }
    bool isDown() const { return m_type == TouchType::Down; }
    bool isMove() const { return m_type == TouchType::Move; }
    bool isUp() const { return m_type == TouchType::Up; }
    bool isCancel() const { return m_type == TouchType::Cancel; }
    PropagationPhase::Type propagationPhase() const { return m_phase; }
    float windowX() const { return float(m_window.x()); }
    float windowY() const { return float(m_window.y()); }
    float screenX() const { return windowX(); }
    float screenY() const { return windowY(); }
    float localX() const { return float(m_local.x()); }
    float localY() const { return float(m_local.y()); }
    VisualNode* target() const { return m_target; }

private:
    TouchType::Type m_type;
    QPointF m_window, m_local;
    PropagationPhase::Type m_phase;
    VisualNode* m_target;
};

class TapEvent : public Event {
    Q_OBJECT
public:
    TapEvent(const QPointF& windowPos, const QPointF& localPos, PropagationPhase::Type phase, VisualNode* target)
        : m_window(windowPos), m_local(localPos), m_phase(phase), m_target(target) {}
    float x() const { return float(m_local.x()); }
    float y() const { return float(m_local.y()); }
    float localX() const { return x(); }
    float localY() const { return y(); }
    float windowX() const { return float(m_window.x()); }
    float windowY() const { return float(m_window.y()); }
    PropagationPhase::Type propagationPhase() const { return m_phase; }
    VisualNode* target() const { return m_target; }

private:
    QPointF m_window, m_local;
    PropagationPhase::Type m_phase;
    VisualNode* m_target;
};

class GestureHandler : public QObject {
    Q_OBJECT
public:
    explicit GestureHandler(QObject* parent = nullptr) : QObject(parent) {}
};

// Attach with Control::addGestureHandler; the control becomes its parent.
class TapHandler : public GestureHandler {
    Q_OBJECT
public:
    explicit TapHandler(QObject* parent = nullptr) : GestureHandler(parent) {}
signals:
    void tapped(bb::cascades::TapEvent* event);
};

class TouchReaction : public QObject {
    Q_OBJECT
public:
    TouchReaction(TouchType::Type type, PropagationPhase::Type phase, TouchResponse::Type response,
                  QObject* parent = nullptr)
        : QObject(parent), m_type(type), m_phase(phase), m_response(response) {}
    TouchType::Type eventType() const { return m_type; }
    PropagationPhase::Type phase() const { return m_phase; }
    TouchResponse::Type response() const { return m_response; }

private:
    TouchType::Type m_type;
    PropagationPhase::Type m_phase;
    TouchResponse::Type m_response;
};

class TouchBehavior : public QObject {
    Q_OBJECT
public:
    explicit TouchBehavior(QObject* parent = nullptr) : QObject(parent) {}
    void addTouchReaction(TouchReaction* reaction);  // owned by the behavior
    QList<TouchReaction*> reactions() const { return m_reactions; }
    // True when a reaction asks to track a touch of this type in this phase.
    bool tracks(TouchType::Type type, PropagationPhase::Type phase) const;

private:
    QList<TouchReaction*> m_reactions;
};

// Reports the frame (position and size in the parent's coordinates) of its
// target after each layout pass in which it changed, and once after the first
// layout. Reports are delivered after the pass, never from inside it, so a
// handler may change sizes: that only leads to another pass.
class LayoutUpdateHandler : public QObject {
    Q_OBJECT
public:
    explicit LayoutUpdateHandler(Control* target);
    LayoutUpdateHandler(QObject* parent, Control* target);
    ~LayoutUpdateHandler() override;
    Control* target() const { return m_target; }
    QRectF layoutFrame() const { return m_last; }

    // Used by the layout pass.
    bool deliverIfChanged();

signals:
    void layoutFrameChanged(const QRectF& layoutFrame);

private:
    QPointer<Control> m_target;
    QRectF m_last;
    bool m_reported = false;
};

}  // namespace bb::cascades

Q_DECLARE_METATYPE(bb::cascades::TapEvent*)
Q_DECLARE_METATYPE(bb::cascades::TouchEvent*)
