/*
 * Paints a test card (bars over a caption with the unit, the chosen size and an elapsed clock) and
 * feeds it to a foreign window every 200 ms. TestCardFeed starts its clock and timer in the
 * constructor and shows one frame at once. Each frame looks the window up again by id and is
 * skipped when the window is gone, and the destructor clears the window if it still exists.
 */
#include "test_card.h"

#include <bb/cascades/foreignwindowcontrol.h>

#include <QImage>
#include <QPainter>

namespace corvid::platform {

namespace {
constexpr int kFrameMs = 200;
constexpr QRgb kBars[] = {0xFFC0C0C0, 0xFFC0C000, 0xFF00C0C0, 0xFF00C000, 0xFFC000C0, 0xFFC00000, 0xFF0000C0};
}  // namespace

void paintTestCard(QPainter& p, const QRect& area, const QString& unit, const QSize& chosen, qint64 elapsedMs) {
    p.save();
    p.fillRect(area, Qt::black);
    const int n = int(sizeof(kBars) / sizeof(kBars[0]));
    const int barsHeight = area.height() * 2 / 3;
    for (int i = 0; i < n; ++i) {
        // Bar edges come from integer division of the full width, so the bars tile it without
        // gaps. A width of 100 gives edges 0, 14, 28, 42, 57, 71, 85 and 100.
        const int x0 = area.left() + area.width() * i / n, x1 = area.left() + area.width() * (i + 1) / n;
        p.fillRect(QRect(x0, area.top(), x1 - x0, barsHeight), QColor::fromRgba(kBars[i]));
    }
    const QRect caption(area.left(), area.top() + barsHeight, area.width(), area.height() - barsHeight);
    p.fillRect(caption, QColor(0x10, 0x10, 0x10));
    QFont font = p.font();
    // The text size is the smaller of a quarter of the caption height and a sixteenth of the
    // width, but never below 8 pixels.
    font.setPixelSize(qMax(8, qMin(caption.height() / 4, area.width() / 16)));
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    // The clock shows minutes:seconds.tenths, so 75300 ms is 753 tenths, shown as 01:15.3.
    const qint64 tenths = elapsedMs / 100;
    const QString clock = QStringLiteral("%1:%2.%3")
                              .arg(tenths / 600, 2, 10, QLatin1Char('0'))
                              .arg((tenths / 10) % 60, 2, 10, QLatin1Char('0'))
                              .arg(tenths % 10);
    const QString size =
        chosen.isValid() ? QStringLiteral("%1x%2").arg(chosen.width()).arg(chosen.height()) : QStringLiteral("?x?");
    p.drawText(caption, Qt::AlignCenter,
               QStringLiteral("%1 camera  %2\n%3").arg(unit.isEmpty() ? QStringLiteral("?") : unit, size, clock));
    p.restore();
}

TestCardFeed::TestCardFeed(QString windowId, QString unit, QSize chosen)
    : m_windowId(std::move(windowId)), m_unit(std::move(unit)), m_chosen(chosen) {
    m_clock.start();
    m_timer.setInterval(kFrameMs);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { showFrame(); });
    m_timer.start();
    showFrame();
}

TestCardFeed::~TestCardFeed() {
    if (auto* window = bb::cascades::ForeignWindowControl::findByWindowId(m_windowId)) window->clearFrame();
}

void TestCardFeed::showFrame() {
    auto* window = bb::cascades::ForeignWindowControl::findByWindowId(m_windowId);
    if (!window) return;
    // Without a valid chosen size the frame is 320x240, and the caption shows ?x?.
    const QSize size = m_chosen.isValid() ? m_chosen : QSize(320, 240);
    QImage frame(size, QImage::Format_RGB32);
    QPainter p(&frame);
    paintTestCard(p, frame.rect(), m_unit, m_chosen, m_clock.elapsed());
    p.end();
    window->showFrame(frame);
}

}  // namespace corvid::platform
