#include "ui_kit/bubble_background.h"

#include <QHash>
#include <QMargins>
#include <QPainter>

namespace {

constexpr int kMaxRadius = 1024;
// Middle columns and rows between the corners: every one of them is the same straight edge,
// so stretching them is exact, and smooth scaling never samples a corner's pixels.
constexpr int kMiddle = 4;

}  // namespace

QImage rounded_rect_nine_slice(int r, const QColor &colour) {
    if (r < 1 || r > kMaxRadius) return QImage();
    const int side = 2 * r + kMiddle;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(QRectF(0, 0, side, side), r, r, Qt::AbsoluteSize);
    return image;
}

bb::cascades::ImagePaint rounded_rect_paint(int r, const QColor &colour) {
    // A handful of radii and colours per theme and scale: the cache stays tiny.
    static QHash<QPair<int, QRgb>, bb::cascades::ImagePaint> made;
    const QPair<int, QRgb> key(r, colour.rgba());
    const auto found = made.constFind(key);
    if (found != made.constEnd()) return found.value();
    const QImage image = rounded_rect_nine_slice(r, colour);
    if (image.isNull()) return bb::cascades::ImagePaint();
    bb::cascades::Image nineSlice(bb::ImageData::fromImage(image));
    nineSlice.setNineSliceMargins(QMargins(r, r, r, r));
    const bb::cascades::ImagePaint paint(nineSlice, bb::cascades::RepeatPattern::NoRepeat);
    made.insert(key, paint);
    return paint;
}
