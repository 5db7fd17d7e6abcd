/*
 * ForeignWindowControl stands for another window by its id and paints the last frame handed to it,
 * or the id as centred grey text when it has none. Each instance adds itself to a process-wide set
 * when constructed and removes itself when destroyed, so findByWindowId only searches live
 * controls.
 */
#include "bb/cascades/foreignwindowcontrol.h"

#include <QPainter>
#include <QSet>

namespace bb::cascades {

namespace {
QSet<ForeignWindowControl*>& surfaces() {
    // The set is a function-local static created on first use; it holds raw pointers that the
    // destructor takes out.
    static QSet<ForeignWindowControl*> s;
    return s;
}
}  // namespace

ForeignWindowControl::ForeignWindowControl(Container* parent) : Control(parent) { surfaces().insert(this); }

ForeignWindowControl::~ForeignWindowControl() { surfaces().remove(this); }

void ForeignWindowControl::setWindowId(const QString& id) {
    // Setting the same id again neither repaints nor emits windowIdChanged.
    if (id == m_windowId) return;
    m_windowId = id;
    update();
    emit windowIdChanged(id);
}

void ForeignWindowControl::showFrame(const QImage& frame) {
    m_frame = frame;
    update();
}

void ForeignWindowControl::clearFrame() {
    m_frame = QImage();
    update();
}

ForeignWindowControl* ForeignWindowControl::findByWindowId(const QString& id) {
    // An empty id never matches, not even a control whose id was never set.
    if (id.isEmpty()) return nullptr;
    // If several controls share an id, the first one met in the set's unspecified order is
    // returned.
    for (ForeignWindowControl* s : surfaces())
        if (s->windowId() == id) return s;
    return nullptr;
}

void ForeignWindowControl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0x30, 0x30, 0x30));
    if (!m_frame.isNull()) {
        // The frame is fitted with its aspect kept and centred over the grey fill: a 200x100 frame
        // in a 100x100 control is drawn 100x50 at y 25.
        const QSizeF s = QSizeF(m_frame.size()).scaled(size(), Qt::KeepAspectRatio);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), s), m_frame);
        return;
    }
    p.setPen(QColor(0x90, 0x90, 0x90));
    p.drawText(rect(), Qt::AlignCenter, m_windowId);
}

}  // namespace bb::cascades
