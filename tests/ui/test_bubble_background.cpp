// Rounded backgrounds drawn from one nine-slice picture: every size looks as if it had been
// painted for that size, and nothing is written to the disk for any of them.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QList>
#include <QPainter>

#include <bb/cascades/container.h>

#include <cstdlib>
#include <memory>

#include "ui_kit/bubble_background.h"
#include "ui_kit/image_utils.h"
#include "widget_app_test_support.h"

using bb::cascades::Container;

namespace {

QImage painted_for_size(int w, int h, int r, const QColor &colour) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(QRectF(0, 0, w, h), r, r, Qt::AbsoluteSize);
    return image;
}

QImage drawn_by_container(const bb::cascades::ImagePaint &paint, int w, int h) {
    widget_test::ensureWidgetApp("bubble_background_test");
    auto box = std::make_unique<Container>();
    box->setBackground(paint);
    box->resize(w, h);
    // Without the window's own background, so what the container leaves clear stays clear.
    QImage shot(w, h, QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::transparent);
    box->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    return shot;
}

// Largest difference of any channel of any pixel.
int largest_difference(const QImage &a, const QImage &b) {
    if (a.size() != b.size()) return 256;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb *pa = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const QRgb *pb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            for (int shift : {0, 8, 16, 24})
                worst = std::max(worst, std::abs(int((pa[x] >> shift) & 0xFF) - int((pb[x] >> shift) & 0xFF)));
        }
    }
    return worst;
}

int files_in(const QString &folder) { return int(QDir(folder).entryList(QDir::Files).size()); }

// Premultiplied pixels read back unpremultiplied may differ by one in a channel.
bool same_colour(QRgb a, QRgb b) {
    for (int shift : {0, 8, 16, 24})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 1) return false;
    return true;
}

struct SizeCase {
    int w, h;
    int tolerance;  // largest channel difference from a painting made for the size
    const char *what;
};

// Below two radii the corners shrink to meet: the same shape, antialiased a little differently.
const SizeCase kSizes[] = {
    {100, 40, 2, "a wide bubble"},
    {37, 120, 2, "a tall narrow bubble"},
    {301, 57, 2, "odd sides"},
    {24, 24, 2, "a circle (2r square)"},
    {1000, 800, 2, "a large photo bubble"},
    {20, 60, 32, "a side shorter than two radii"},
};

TEST(RoundedRectPaint, EverySizeFromOneSourceLooksPaintedForThatSize) {
    const int r = 12;
    for (const QColor &colour : {QColor(43, 124, 255), QColor(0x2A, 0x2A, 0x2A, 0xB3)}) {
        const bb::cascades::ImagePaint paint = rounded_rect_paint(r, colour);
        ASSERT_FALSE(paint.isNull());
        const qint64 source = paint.image().toQImage().cacheKey();
        for (const SizeCase &c : kSizes) {
            const QImage drawn = drawn_by_container(paint, c.w, c.h);
            ASSERT_EQ(drawn.size(), QSize(c.w, c.h)) << c.what;
            EXPECT_LE(largest_difference(drawn, painted_for_size(c.w, c.h, r, colour)), c.tolerance) << c.what;
            for (const QPoint corner : {QPoint(0, 0), QPoint(c.w - 1, 0), QPoint(0, c.h - 1), QPoint(c.w - 1, c.h - 1)})
                EXPECT_EQ(qAlpha(drawn.pixel(corner)), 0) << c.what << " corner " << corner.x() << "," << corner.y();
            // Straight edges (sides longer than the two corners) are the colour right up to the border.
            QList<QPoint> edges;
            if (c.w > 2 * r + 2) edges << QPoint(c.w / 2, 0) << QPoint(c.w / 2, c.h - 1);
            if (c.h > 2 * r + 2) edges << QPoint(0, c.h / 2) << QPoint(c.w - 1, c.h / 2);
            for (const QPoint &edge : edges)
                EXPECT_TRUE(same_colour(drawn.pixelColor(edge).rgba(), colour.rgba()))
                    << c.what << " edge " << edge.x() << "," << edge.y() << " "
                    << qPrintable(drawn.pixelColor(edge).name(QColor::HexArgb));
        }
        EXPECT_EQ(rounded_rect_paint(r, colour).image().toQImage().cacheKey(), source)
            << "the same picture serves every size";
    }
}

TEST(RoundedRectPaint, NoFileIsWrittenForAnySize) {
    const QString cache = ui_cache_dir();
    const int before = files_in(cache);
    const bb::cascades::ImagePaint paint = rounded_rect_paint(18, QColor(0x2F, 0x5F, 0x88));
    for (int w = 40; w < 400; w += 7) drawn_by_container(paint, w, w / 2 + 20);
    EXPECT_EQ(files_in(cache), before);
}

TEST(RoundedRectPaint, TheSourceIsSmallAndRadiiOutsideTheRangeGiveNoPaint) {
    const QImage source = rounded_rect_nine_slice(18, Qt::red);
    EXPECT_LE(source.width(), 2 * 18 + 8);
    EXPECT_EQ(source.width(), source.height());
    EXPECT_EQ(rounded_rect_paint(18, Qt::red).image().nineSliceMargins(), QMargins(18, 18, 18, 18));
    for (int r : {0, -3, 1025}) {
        EXPECT_TRUE(rounded_rect_paint(r, Qt::red).isNull()) << r;
        EXPECT_TRUE(rounded_rect_nine_slice(r, Qt::red).isNull()) << r;
    }
    EXPECT_FALSE(rounded_rect_paint(1, Qt::red).isNull());
}

}  // namespace
