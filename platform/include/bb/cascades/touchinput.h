#pragma once
// One touch point driving the toolkit's touch, tap and drag-to-scroll behaviour
// (see gestures.h for the delivery rules). The desktop mouse and the test probe
// both go through here, with positions in window coordinates.

#include <QPointF>

class QWidget;

namespace bb::cascades {

class VisualNode;

namespace touchinput {

// Innermost node under a window position that can take touches, or null.
VisualNode* hitTest(QWidget* window, const QPointF& windowPos);

void press(QWidget* window, const QPointF& windowPos);
void move(const QPointF& windowPos);
void release(const QPointF& windowPos);
void cancel();
bool isDown();

// A press travelling less than this from its start, released, is a tap.
constexpr qreal TapSlop = 20.0;

}  // namespace touchinput
}  // namespace bb::cascades
