#pragma once
// What the stand-in cameras show while a viewfinder runs, since no picture
// exists here: colour bars, the unit, the size chosen and a running clock.

#include <QElapsedTimer>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTimer>

class QPainter;

namespace corvid::platform {

void paintTestCard(QPainter& painter, const QRect& area, const QString& unit, const QSize& chosen, qint64 elapsedMs);

// Shows the test card in the foreign window with the given id a few times a
// second; lives on the interface thread. The window is cleared when it ends.
class TestCardFeed : public QObject {
public:
    TestCardFeed(QString windowId, QString unit, QSize chosen);
    ~TestCardFeed() override;

private:
    void showFrame();

    QString m_windowId, m_unit;
    QSize m_chosen;
    QTimer m_timer;
    QElapsedTimer m_clock;
};

}  // namespace corvid::platform
