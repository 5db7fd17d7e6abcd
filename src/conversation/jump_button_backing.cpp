/*
 * Paints the jump button's disc into a cached PNG and returns its path. The file name carries the
 * side and both colours as eight hex digits each, so a change of side or colour makes a new file
 * rather than reusing an old one.
 */
#include "conversation/jump_button_backing.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include "ui_kit/image_utils.h"

#include <corvid/platform/picture_reader.h>

JumpButtonBackingColours jump_button_backing_colours(bool dark) {
    // The dark theme's arrow is light, the bright theme's is blue.
    return dark ? JumpButtonBackingColours{0xFF2A2A2Au, 0xFF5C5C5Cu}
                : JumpButtonBackingColours{0xFFFFFFFFu, 0xFFBDBDBDu};
}

QString jump_button_backing_png(int side, bool dark) { return jump_button_backing_png_in(ui_cache_dir(), side, dark); }

QString jump_button_backing_png_in(const QString &cacheDir, int side, bool dark) {
    if (side < 1 || side > 2048) return QString();
    const JumpButtonBackingColours colours = jump_button_backing_colours(dark);
    const QString name = QStringLiteral("jump_backing_v1_%1_c%2_r%3.png")
                             .arg(side)
                             .arg(colours.fill, 8, 16, QLatin1Char('0'))
                             .arg(colours.rim, 8, 16, QLatin1Char('0'));
    const QString path = QDir(cacheDir).filePath(name);
    // An existing file that reads as a drawable picture is reused; one that does not is painted
    // again.
    if (corvid::platform::inspectPicture(path).drawable()) return path;
    QDir().mkpath(cacheDir);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter lives in its own block, so it has finished with the image before the image
        // is saved.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        // The rim is at least 1.5 px and grows with the side: a side of 80 gives 2, a side of 40
        // gives 1.5. The ellipse is inset by half the rim so the stroke stays inside the image.
        const qreal rim = std::max<qreal>(1.5, side / 40.0);
        painter.setPen(QPen(QColor::fromRgba(colours.rim), rim));
        painter.setBrush(QColor::fromRgba(colours.fill));
        painter.drawEllipse(QRectF(rim / 2, rim / 2, side - rim, side - rim));
    }
    return save_png_atomically(image, path) ? path : QString();
}
