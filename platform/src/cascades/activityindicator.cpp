/*
 * A spinning-arc control. While it runs, a timer advances the angle by 30 degrees every 80 ms and
 * repaints. start and stop toggle the timer, repaint and emit runningChanged only when the state
 * actually changes.
 */
#include "bb/cascades/activityindicator.h"

#include <QPainter>
#include <QTimer>

namespace bb::cascades {

ActivityIndicator::ActivityIndicator(Container* parent) : Control(parent), m_timer(new QTimer(this)) {
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void ActivityIndicator::start() {
    if (m_running) return;
    m_running = true;
    m_timer->start();
    update();
    emit runningChanged(true);
}

void ActivityIndicator::stop() {
    if (!m_running) return;
    m_running = false;
    m_timer->stop();
    update();
    emit runningChanged(false);
}

qreal ActivityIndicator::contentNaturalWidth(qreal) { return 64; }
qreal ActivityIndicator::contentHeightAt(qreal) { return 64; }

void ActivityIndicator::paintEvent(QPaintEvent*) {
    if (!m_running) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The arc is centred and spans the smaller side less 8 pixels, so a control 8 pixels or less
    // on a side paints nothing.
    const qreal side = std::min(width(), height()) - 8;
    if (side <= 0) return;
    const QRectF r((width() - side) / 2, (height() - side) / 2, side, side);
    p.setPen(QPen(QColor(0x00, 0xa8, 0xdf), std::max<qreal>(2, side / 10), Qt::SolidLine, Qt::RoundCap));
    // Qt angles are in sixteenths of a degree. The 270-degree arc starts at minus the growing
    // angle, so it appears to turn clockwise.
    p.drawArc(r, -m_angle * 16, 270 * 16);
}

}  // namespace bb::cascades
