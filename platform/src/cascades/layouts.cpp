/*
 * Sizes and places the children of a container under three layouts: a stack along one axis, a dock
 * where each child is aligned inside the whole inner rectangle, and absolute positions taken from
 * layout properties. Each layout answers naturalWidth (the width wanted for an available width)
 * and heightAt (the height at a given width), and arrange, which calls applyFrame on every child.
 * In a stack, children with a positive space quota share what is left after the fixed children and
 * all margins, through distribute; the others get their measured size. The cross-axis sizing and
 * alignment helpers are shared by the stack and the dock.
 */
#include "bb/cascades/layouts.h"

#include <vector>

#include "bb/cascades/container.h"
#include "bb/cascades/control.h"

namespace bb::cascades {

// Returns -1 when the child has no StackLayoutProperties; stackSizes treats any quota not above 0
// as a fixed child measured by its content.
float spaceQuotaOf(const Control* c) {
    if (auto* p = qobject_cast<StackLayoutProperties*>(c->layoutProperties())) return p->spaceQuota();
    return -1;
}

namespace {

// max is applied after min, so when lo exceeds hi the result is lo.
qreal clampTo(qreal v, qreal lo, qreal hi) { return std::max(lo, std::min(v, hi)); }
qreal marginsH(const Control* c) { return c->leftMargin() + c->rightMargin(); }
qreal marginsV(const Control* c) { return c->topMargin() + c->bottomMargin(); }

// Size of a child across a stack (or in a dock): fill or natural, never more than there is.
qreal crossWidth(Control* c, qreal inner) {
    // avail is never below 0, even when the margins are wider than the inner space. Fill takes all
    // of avail clamped to the bounds, so minWidth may push past avail; otherwise the natural width
    // is capped at avail, then raised to minWidth. Example: inner 300, margins 20 and 20, natural
    // width 400, minWidth 0 gives 260.
    const qreal avail = std::max<qreal>(0, inner - marginsH(c));
    if (c->horizontalAlignment() == HorizontalAlignment::Fill) return clampTo(avail, c->minWidth(), c->maxWidth());
    return std::max<qreal>(std::min(c->naturalWidth(avail), avail), c->minWidth());
}

// Same rule as crossWidth for heights, with the child measured at the width it was given.
qreal crossHeight(Control* c, qreal width, qreal inner) {
    const qreal avail = std::max<qreal>(0, inner - marginsV(c));
    if (c->verticalAlignment() == VerticalAlignment::Fill) return clampTo(avail, c->minHeight(), c->maxHeight());
    return std::max<qreal>(std::min(c->heightAt(width), avail), c->minHeight());
}

// Returns the left edge. Center splits the space between the margins: x0 0, inner 300, margins 10
// and 10, w 100 gives 10 + (280 - 100) / 2 = 100. Left and Fill start after the left margin.
qreal placeH(Control* c, qreal x0, qreal inner, qreal w) {
    switch (c->horizontalAlignment()) {
        case HorizontalAlignment::Right:
            return x0 + inner - c->rightMargin() - w;
        case HorizontalAlignment::Center:
            return x0 + c->leftMargin() + (inner - marginsH(c) - w) / 2;
        default:
            return x0 + c->leftMargin();
    }
}

// Vertical counterpart of placeH: Bottom ends above the bottom margin, Center splits the space
// between the top and bottom margins.
qreal placeV(Control* c, qreal y0, qreal inner, qreal h) {
    switch (c->verticalAlignment()) {
        case VerticalAlignment::Bottom:
            return y0 + inner - c->bottomMargin() - h;
        case VerticalAlignment::Center:
            return y0 + c->topMargin() + (inner - marginsV(c) - h) / 2;
        default:
            return y0 + c->topMargin();
    }
}

// One quota child inside distribute; fixed is set once its size has been clamped to a bound.
struct Share {
    float quota;
    qreal lo, hi;
    qreal size = 0;
    bool fixed = false;
};

// Shares `space` by quota, respecting bounds: a child pinned at a bound gives its
// unused share back to the others.
void distribute(std::vector<Share>& shares, qreal space) {
    // Each round splits what the pinned shares leave among the unpinned ones by quota; a share
    // clamped to a bound is pinned and the round repeats. Example: space 300, quotas 1 and 2, the
    // second with hi 150: round one gives 100 and 200, the second is pinned at 150; round two
    // gives the first all 150 that is left.
    space = std::max<qreal>(0, space);
    for (int round = 0; round < 4; ++round) {
        qreal sumQ = 0, left = space;
        for (const Share& s : shares) {
            if (s.fixed)
                left -= s.size;
            else
                sumQ += s.quota;
        }
        // No unpinned quota remains (every share pinned, or no shares at all); the sizes stay as
        // they are.
        if (sumQ <= 0) return;
        bool pinned = false;
        for (Share& s : shares) {
            if (s.fixed) continue;
            // left goes negative when pinned minimums exceed the space; it is floored at 0 so the
            // others fall to their own lo.
            const qreal want = std::max<qreal>(0, left) * s.quota / sumQ;
            s.size = clampTo(want, s.lo, s.hi);
            if (s.size != want) {
                s.fixed = true;
                pinned = true;
            }
        }
        if (!pinned) return;
    }
}

// Sizes of the children along a stack of `length`; `along` measures a fixed child.
template <typename Measure>
std::vector<qreal> stackSizes(const QList<Control*>& kids, qreal length, bool horizontal, Measure along) {
    // Margins of every child count as used; fixed children are measured with `along` and counted
    // too; the quota children share length minus used. The result is indexed like kids.
    std::vector<qreal> sizes(kids.size(), 0);
    std::vector<Share> shares;
    std::vector<int> shareIndex;
    qreal used = 0;
    for (int i = 0; i < kids.size(); ++i) {
        Control* c = kids[i];
        used += horizontal ? marginsH(c) : marginsV(c);
        const float q = spaceQuotaOf(c);
        if (q > 0) {
            shares.push_back(
                {q, horizontal ? c->minWidth() : c->minHeight(), horizontal ? c->maxWidth() : c->maxHeight()});
            shareIndex.push_back(i);
        } else {
            sizes[i] = along(i);
            used += sizes[i];
        }
    }
    distribute(shares, length - used);
    // shareIndex maps each share back to its child's slot.
    for (size_t k = 0; k < shares.size(); ++k) sizes[shareIndex[k]] = shares[k].size;
    return sizes;
}

// Reversed orientations only reverse the child list, so arrange always walks x or y upward and the
// first child ends at the right or bottom.
QList<Control*> ordered(const Container& c, LayoutOrientation::Type o) {
    QList<Control*> kids = c.layoutChildrenList();
    if (o == LayoutOrientation::BottomToTop || o == LayoutOrientation::RightToLeft)
        std::reverse(kids.begin(), kids.end());
    return kids;
}

}  // namespace

// Order does not matter for a sum or a maximum, so the unreversed list is used: horizontal stacks
// add the children's widths with margins, vertical ones take the widest.
qreal StackLayout::naturalWidth(const Container& c, qreal available) const {
    qreal w = 0;
    for (Control* k : c.layoutChildrenList()) {
        const qreal kw = k->naturalWidth(std::max<qreal>(0, available - marginsH(k))) + marginsH(k);
        w = horizontal() ? w + kw : std::max(w, kw);
    }
    return w;
}

// Horizontal: the tallest child at the width the same split in arrange gives it. Vertical: the sum
// of each child's height at its cross width, margins included; quotas play no part here.
qreal StackLayout::heightAt(const Container& c, qreal width) const {
    const QList<Control*> kids = ordered(c, m_orientation);
    qreal h = 0;
    if (horizontal()) {
        const auto widths = stackSizes(kids, width, true, [&kids, width](int i) {
            return kids[i]->naturalWidth(std::max<qreal>(0, width - marginsH(kids[i])));
        });
        for (int i = 0; i < kids.size(); ++i) h = std::max(h, kids[i]->heightAt(widths[i]) + marginsV(kids[i]));
    } else {
        for (Control* k : kids) {
            h += k->heightAt(crossWidth(k, width)) + marginsV(k);
        }
    }
    return h;
}

void StackLayout::arrange(const Container& c, const QRectF& inner) const {
    const QList<Control*> kids = ordered(c, m_orientation);
    // Horizontal: x steps by left margin, width and right margin; each height comes from
    // crossHeight at the child's share width.
    if (horizontal()) {
        const auto widths = stackSizes(kids, inner.width(), true, [&kids, &inner](int i) {
            return kids[i]->naturalWidth(std::max<qreal>(0, inner.width() - marginsH(kids[i])));
        });
        qreal x = inner.x();
        for (int i = 0; i < kids.size(); ++i) {
            Control* k = kids[i];
            x += k->leftMargin();
            const qreal h = crossHeight(k, widths[i], inner.height());
            k->applyFrame(QRectF(x, placeV(k, inner.y(), inner.height(), h), widths[i], h));
            x += widths[i] + k->rightMargin();
        }
    } else {
        // Cross widths come first, since a fixed child's height is measured at its width.
        std::vector<qreal> crossW(kids.size());
        for (int i = 0; i < kids.size(); ++i) crossW[i] = crossWidth(kids[i], inner.width());
        const auto heights =
            stackSizes(kids, inner.height(), false, [&](int i) { return kids[i]->heightAt(crossW[i]); });
        qreal y = inner.y();
        for (int i = 0; i < kids.size(); ++i) {
            Control* k = kids[i];
            y += k->topMargin();
            k->applyFrame(QRectF(placeH(k, inner.x(), inner.width(), crossW[i]), y, crossW[i], heights[i]));
            y += heights[i] + k->bottomMargin();
        }
    }
}

// Every child gets the whole inner area, so the natural width is the widest child with its
// margins.
qreal DockLayout::naturalWidth(const Container& c, qreal available) const {
    qreal w = 0;
    for (Control* k : c.layoutChildrenList())
        w = std::max(w, k->naturalWidth(std::max<qreal>(0, available - marginsH(k))) + marginsH(k));
    return w;
}

// Likewise the tallest child, each measured at its cross width.
qreal DockLayout::heightAt(const Container& c, qreal width) const {
    qreal h = 0;
    for (Control* k : c.layoutChildrenList()) h = std::max(h, k->heightAt(crossWidth(k, width)) + marginsV(k));
    return h;
}

// Each child is sized and aligned on its own inside the full inner rectangle, so children may
// overlap.
void DockLayout::arrange(const Container& c, const QRectF& inner) const {
    for (Control* k : c.layoutChildrenList()) {
        const qreal w = crossWidth(k, inner.width());
        const qreal h = crossHeight(k, w, inner.height());
        k->applyFrame(QRectF(placeH(k, inner.x(), inner.width(), w), placeV(k, inner.y(), inner.height(), h), w, h));
    }
}

namespace {
// Children without AbsoluteLayoutProperties sit at the origin.
QPointF absolutePosition(const Control* k) {
    if (auto* p = qobject_cast<AbsoluteLayoutProperties*>(k->layoutProperties()))
        return QPointF(p->positionX(), p->positionY());
    return QPointF(0, 0);
}
}  // namespace

// Widest right edge: the position plus the natural width plus margins, each child offered only the
// width right of its position.
qreal AbsoluteLayout::naturalWidth(const Container& c, qreal available) const {
    qreal w = 0;
    for (Control* k : c.layoutChildrenList()) {
        const qreal x = absolutePosition(k).x();
        w = std::max(w, x + k->naturalWidth(std::max<qreal>(0, available - x - marginsH(k))) + marginsH(k));
    }
    return w;
}

qreal AbsoluteLayout::heightAt(const Container& c, qreal width) const {
    qreal h = 0;
    for (Control* k : c.layoutChildrenList()) {
        const QPointF pos = absolutePosition(k);
        const qreal w = k->naturalWidth(std::max<qreal>(0, width - pos.x() - marginsH(k)));
        h = std::max(h, pos.y() + k->heightAt(w) + marginsV(k));
    }
    return h;
}

// Each child gets its natural size at its position offset by its left and top margins; alignment
// and the min and max bounds are not applied, and frames may run past the inner rectangle.
void AbsoluteLayout::arrange(const Container& c, const QRectF& inner) const {
    for (Control* k : c.layoutChildrenList()) {
        const QPointF pos = absolutePosition(k);
        const qreal w = k->naturalWidth(std::max<qreal>(0, inner.width() - pos.x() - marginsH(k)));
        const qreal h = k->heightAt(w);
        k->applyFrame(QRectF(inner.x() + pos.x() + k->leftMargin(), inner.y() + pos.y() + k->topMargin(), w, h));
    }
}

}  // namespace bb::cascades
