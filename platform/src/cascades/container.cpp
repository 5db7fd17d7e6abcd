/*
 * A control holding an ordered list of child controls, placed by a replaceable Layout inside the
 * padding, with an optional colour or image background. Children are reparented through attachTo
 * when added or removed, and the list order is the stacking order. childEvent drops children that
 * were deleted elsewhere. Measurement and arrangement subtract the padding before asking the
 * layout and add it back to the result.
 */
#include "bb/cascades/container.h"

#include <QChildEvent>
#include <QPainter>

#include "bb/cascades/image.h"
#include "layout_scheduler.h"

namespace bb::cascades {

// The default StackLayout has the container as its QObject parent, so it is deleted with it.
Container::Container(Container* parent) : Control(parent), m_layout(new StackLayout(this)) {}

Container::~Container() {
    // Children are QWidget children and go with the container.
    m_children.clear();
}

void Container::add(Control* control) { insert(m_children.size(), control); }

void Container::insert(int index, Control* control) {
    if (!control || control == this) return;
    // A control already in a container is taken out first, so it is never listed twice. A move
    // within this container only drops the list entry, without detaching.
    if (auto* old = qobject_cast<Container*>(parentControl(control)); old && old->m_children.contains(control)) {
        if (old == this)
            m_children.removeAll(control);
        else
            old->remove(control);
    }
    // The index is clamped, so insert(-3, c) puts c first and insert(99, c) puts it last.
    index = std::clamp(index, 0, int(m_children.size()));
    m_children.insert(index, control);
    control->attachTo(this);
    // Later children are drawn over earlier ones; a child put at the end is on
    // top already, one put in between sends those after it up again.
    for (int i = index; i < m_children.size(); ++i) m_children[i]->raise();
    emit controlAdded(control);
}

bool Container::remove(Control* control) {
    if (!control || !m_children.contains(control)) return false;
    m_children.removeAll(control);
    control->attachTo(nullptr);
    emit controlRemoved(control);
    return true;
}

// The list is emptied before deleting, so the childEvent for each deleted child finds no entry
// left to remove.
void Container::removeAll() {
    const QList<Control*> kids = m_children;
    m_children.clear();
    for (Control* c : kids) delete c;
    layout::invalidateAround(this);
}

QList<Control*> Container::controls() const { return m_children; }

void Container::childEvent(QChildEvent* event) {
    // A child deleted by someone else leaves the list here.
    if (event->removed()) {
        for (int i = 0; i < m_children.size(); ++i) {
            if (static_cast<QObject*>(m_children[i]) == event->child()) {
                m_children.removeAt(i);
                layout::invalidateAround(this);
                break;
            }
        }
    }
    Control::childEvent(event);
}

void Container::setLayout(bb::cascades::Layout* layout) {
    // A null layout or the current one is ignored. The old layout is deleted, and the new one is
    // reparented to this container.
    if (!layout || layout == m_layout) return;
    delete m_layout;
    m_layout = layout;
    layout->setParent(this);
    changed();
}

// The colour and image backgrounds exclude each other, so setting one clears the other.
void Container::setBackground(const Color& color) {
    m_bgColor = color;
    m_bgPaint = ImagePaint();
    update();
}

void Container::setBackground(const ImagePaint& paint) {
    m_bgPaint = paint;
    m_bgColor = Color();
    update();
}

void Container::resetBackground() {
    m_bgPaint = ImagePaint();
    m_bgColor = Color();
    update();
}

// Each generated setter ignores an unchanged value. Indices 0 to 3 are left, top, right and
// bottom, as measurement reads them.
#define CORVID_PAD(name, i)         \
    void Container::name(float v) { \
        if (m_pad[i] == v) return;  \
        m_pad[i] = v;               \
        changed();                  \
    }
CORVID_PAD(setLeftPadding, 0)
CORVID_PAD(setTopPadding, 1)
CORVID_PAD(setRightPadding, 2)
CORVID_PAD(setBottomPadding, 3)
#undef CORVID_PAD

void Container::setClipContentToBounds(bool clip) {
    // Children are always kept inside their container's rectangle here.
    m_clip = clip;
}

// Hidden children are left out of what the layout measures and places.
QList<Control*> Container::layoutChildrenList() const {
    QList<Control*> out;
    out.reserve(m_children.size());
    for (Control* c : m_children)
        if (c->isVisible()) out.append(c);
    return out;
}

// With 300 available and horizontal padding of 10 and 20, the layout is asked about 270 and 30 is
// added back. The inner width never goes below 0.
qreal Container::contentNaturalWidth(qreal available) {
    const qreal padH = m_pad[0] + m_pad[2];
    return padH + m_layout->naturalWidth(*this, std::max<qreal>(0, available - padH));
}

qreal Container::contentHeightAt(qreal width) {
    const qreal padH = m_pad[0] + m_pad[2];
    return m_pad[1] + m_pad[3] + m_layout->heightAt(*this, std::max<qreal>(0, width - padH));
}

// The layout gets the inner rectangle, offset by the left and top padding and never of negative
// size.
void Container::layoutChildren() {
    const QRectF inner(m_pad[0], m_pad[1], std::max<qreal>(0, width() - m_pad[0] - m_pad[2]),
                       std::max<qreal>(0, height() - m_pad[1] - m_pad[3]));
    m_layout->arrange(*this, inner);
}

void Container::paintEvent(QPaintEvent*) {
    // A container without a background paints nothing and leaves its children's drawing to them.
    if (m_bgColor.isNull() && m_bgPaint.isNull()) return;
    QPainter p(this);
    p.setOpacity(paintOpacity());
    if (!m_bgColor.isNull()) {
        p.fillRect(rect(), m_bgColor.toQColor());
        return;
    }
    const Image held = m_bgPaint.image();
    const QImage img = held.isNull() ? loadCachedImage(localPathForUrl(m_bgPaint.imageSource())) : held.toQImage();
    if (img.isNull()) return;
    // NoRepeat stretches the image through a nine-slice using the held image's margins, and any
    // other pattern tiles it.
    if (m_bgPaint.repeatPattern() == RepeatPattern::NoRepeat) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        drawNineSlice(p, QRectF(rect()), img, held.nineSliceMargins());
    } else {
        p.drawTiledPixmap(rect(), QPixmap::fromImage(img));
    }
}

}  // namespace bb::cascades
