/*
 * Turns one pointer's press, move and release into touch events and taps on the VisualNode tree. A
 * press hit-tests and keeps the path from the target out to the outermost node. It also notes
 * whether any behaviour tracks the touch and which list or scroll view encloses it. A move past
 * TapSlop hands the drag to that scroller. Otherwise the move re-hits the pointer, or keeps the
 * pressed path while tracking. A release delivers Up and taps when it stays within TapSlop on the
 * pressed target. All state sits in one static TouchState, so only one touch is followed at a
 * time.
 */
#include "bb/cascades/touchinput.h"

#include <QPointer>
#include <QVector>

#include "bb/cascades/control.h"
#include "bb/cascades/gestures.h"
#include "bb/cascades/listview.h"
#include "bb/cascades/scrollview.h"

namespace bb::cascades::touchinput {

namespace {

using Path = QVector<QPointer<VisualNode>>;

struct TouchState {
    bool down = false;
    // While tracking, the pressed path keeps receiving the touch wherever the pointer goes.
    bool tracking = false;
    bool scrolling = false;
    QPointer<QWidget> window;
    QPointF start, last;
    Path downPath;     // innermost first
    Path currentPath;  // where the last event went
    // QPointer members let a node or scroller deleted during the touch read as null instead of
    // dangling.
    QPointer<Control> scroller;
};

TouchState& st() {
    static TouchState s;
    return s;
}

// Searches children from the topmost (last) down, shifting the point into each child's frame. A
// None node hides its whole subtree. An enabled Full node is hit when none of its descendants is.
// Other nodes let the search continue to siblings beneath them.
VisualNode* hitIn(QWidget* w, const QPoint& pos) {
    const QObjectList& kids = w->children();
    for (int i = kids.size() - 1; i >= 0; --i) {
        auto* child = qobject_cast<QWidget*>(kids[i]);
        if (!child || child->isHidden() || child->isWindow() || !child->geometry().contains(pos)) continue;
        auto* node = qobject_cast<VisualNode*>(child);
        if (node && node->touchPropagationMode() == TouchPropagationMode::None) continue;
        if (VisualNode* inner = hitIn(child, pos - child->pos())) return inner;
        if (node && node->touchPropagationMode() == TouchPropagationMode::Full && node->isEnabled()) return node;
    }
    return nullptr;
}

// Widgets that are not VisualNodes are skipped, so the path holds only nodes, innermost first.
Path pathFrom(VisualNode* target) {
    Path p;
    for (QWidget* w = target; w; w = w->parentWidget())
        if (auto* n = qobject_cast<VisualNode*>(w)) p.append(n);
    return p;
}

// Nodes deleted by an earlier handler are skipped. Capture maps an integer point, while the target
// and bubbling phases map the node's origin and add the window position, keeping its fraction.
void deliver(const Path& path, TouchType::Type type, const QPointF& windowPos) {
    if (path.isEmpty() || !st().window) return;
    QWidget* window = st().window;
    VisualNode* target = path.first();
    // Capturing: outermost first, down to the target's parent.
    for (int i = path.size() - 1; i >= 1; --i) {
        VisualNode* n = path[i];
        if (!n || !window) continue;
        TouchEvent e(type, windowPos, n->mapFrom(window, windowPos.toPoint()), PropagationPhase::Capturing, target);
        emit n->touchCapture(&e);
    }
    for (int i = 0; i < path.size(); ++i) {
        VisualNode* n = path[i];
        if (!n || !window) continue;
        const QPointF local = QPointF(n->mapFrom(window, QPoint(0, 0))) + windowPos;
        TouchEvent e(type, windowPos, local, i == 0 ? PropagationPhase::AtTarget : PropagationPhase::Bubbling, target);
        emit n->touch(&e);
    }
}

// True when any behaviour on the path claims Down in the phase that node would receive it.
bool pathTracks(const Path& path) {
    for (int i = 0; i < path.size(); ++i) {
        if (!path[i]) continue;
        const auto phase = i == 0 ? PropagationPhase::AtTarget : PropagationPhase::Bubbling;
        for (TouchBehavior* b : path[i]->touchBehaviors())
            if (b->tracks(TouchType::Down, phase)) return true;
    }
    return false;
}

// The innermost scroller wins. A ListView always counts, a ScrollView only when its scroll mode is
// not None.
Control* scrollerOf(const Path& path) {
    for (const auto& n : path) {
        if (auto* list = qobject_cast<ListView*>(n.data())) return list;
        if (auto* sv = qobject_cast<ScrollView*>(n.data()))
            if (sv->scrollViewProperties()->scrollMode() != ScrollMode::None) return sv;
    }
    return nullptr;
}

// Walks from the target outward. The walk ends at the first node whose Control::handleTap accepts,
// or that has any TapHandler, and each of that node's tap handlers gets the event. A node deleted
// along the way ends the tap.
void tap(const Path& path, const QPointF& windowPos) {
    if (path.isEmpty() || !path.first() || !st().window) return;
    QWidget* window = st().window;
    VisualNode* target = path.first();
    for (int i = 0; i < path.size(); ++i) {
        QPointer<VisualNode> n = path[i];
        if (!n || !window) return;
        const QPointF local = QPointF(n->mapFrom(window, QPoint(0, 0))) + windowPos;
        if (auto* c = qobject_cast<Control*>(n.data()); c && c->handleTap(local)) break;
        // handleTap may have deleted the node.
        if (!n) return;
        QList<TapHandler*> handlers;
        for (GestureHandler* g : n->gestureHandlers())
            if (auto* t = qobject_cast<TapHandler*>(g)) handlers.append(t);
        if (handlers.isEmpty()) continue;
        // Copied into QPointers, so a handler deleted by an earlier one is skipped.
        for (const QPointer<TapHandler>& t : QVector<QPointer<TapHandler>>(handlers.begin(), handlers.end())) {
            if (!t) continue;
            TapEvent e(windowPos, local, i == 0 ? PropagationPhase::AtTarget : PropagationPhase::Bubbling, target);
            emit t->tapped(&e);
        }
        break;
    }
    // A tap inside a list row also triggers the row.
    for (int i = 0; i < path.size(); ++i) {
        if (!path[i]) continue;
        auto* list = qobject_cast<ListView*>(path[i].data());
        if (!list || i == 0) continue;
        const int row = list->rowOfItem(path[i - 1]);
        if (row >= 0) list->emitTriggered(QVariantList{row});
        break;
    }
}

}  // namespace

VisualNode* hitTest(QWidget* window, const QPointF& windowPos) {
    if (!window) return nullptr;
    return hitIn(window, windowPos.toPoint());
}

void press(QWidget* window, const QPointF& windowPos) {
    // A new press while one is down cancels the old touch first.
    if (st().down) cancel();
    TouchState& s = st();
    s = TouchState();
    s.down = true;
    s.window = window;
    s.start = s.last = windowPos;
    s.downPath = pathFrom(hitTest(window, windowPos));
    s.currentPath = s.downPath;
    s.tracking = pathTracks(s.downPath);
    s.scroller = scrollerOf(s.downPath);
    deliver(s.downPath, TouchType::Down, windowPos);
}

void move(const QPointF& windowPos) {
    TouchState& s = st();
    if (!s.down) return;
    const QPointF delta = windowPos - s.last;
    s.last = windowPos;
    // Once scrolling, each move scrolls by the step since the last move. A list scrolls vertically
    // only.
    if (s.scrolling) {
        if (auto* list = qobject_cast<ListView*>(s.scroller.data()))
            list->scroll(float(-delta.y()));
        else if (auto* sv = qobject_cast<ScrollView*>(s.scroller.data()))
            sv->scrollBy(float(-delta.x()), float(-delta.y()));
        return;
    }
    // A drag beyond the tap distance belongs to the list or scroll view around the touch,
    // also when the touched control tracks its touches (a list row watching for a long press).
    if (s.scroller && (windowPos - s.start).manhattanLength() > TapSlop) {
        // The drag belongs to the scrolling list now; the touched control is told so.
        deliver(s.currentPath, TouchType::Cancel, windowPos);
        s.scrolling = true;
        // The first scroll step covers the whole distance since the press, so the content catches
        // up with the pointer that moved past TapSlop.
        const QPointF total = windowPos - s.start;
        if (auto* list = qobject_cast<ListView*>(s.scroller.data()))
            list->scroll(float(-total.y()));
        else if (auto* sv = qobject_cast<ScrollView*>(s.scroller.data()))
            sv->scrollBy(float(-total.x()), float(-total.y()));
        return;
    }
    // Without tracking, each move goes to whatever is under the pointer now.
    if (!s.tracking) s.currentPath = pathFrom(hitTest(s.window, windowPos));
    deliver(s.currentPath, TouchType::Move, windowPos);
}

void release(const QPointF& windowPos) {
    TouchState& s = st();
    if (!s.down) return;
    s.down = false;
    // A drag that scrolled ends with no Up and no tap. The touched nodes already had Cancel.
    if (s.scrolling) return;
    if (!s.tracking) s.currentPath = pathFrom(hitTest(s.window, windowPos));
    const Path upPath = s.currentPath;
    deliver(upPath, TouchType::Up, windowPos);
    // TapSlop is compared as a Manhattan distance from the press point.
    if ((windowPos - s.start).manhattanLength() <= TapSlop) {
        // The tap goes to what was pressed when the release is still on it.
        if (!upPath.isEmpty() && !s.downPath.isEmpty() && upPath.first() == s.downPath.first())
            tap(s.downPath, windowPos);
    }
}

void cancel() {
    TouchState& s = st();
    if (!s.down) return;
    s.down = false;
    // Cancel goes to the last known position. A scrolling touch already got its Cancel when the
    // scroll began.
    if (!s.scrolling) deliver(s.currentPath, TouchType::Cancel, s.last);
}

bool isDown() { return st().down; }

}  // namespace bb::cascades::touchinput
