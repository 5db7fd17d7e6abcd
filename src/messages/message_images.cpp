/*
 * Sends every decode through the platform picture reader: first its header inspection for the
 * size, then readPicture with either a fit-into box or a clip rectangle and target size. The round
 * thumbnail and the cutout mask are drawn with QPainter and saved as PNG under names built from
 * their inputs, so a file already on disk is returned without drawing it again. The ring helpers
 * turn a box side into a pen width, a step count and arc images, and keep full rings in an
 * in-memory cache.
 */
#include "messages/message_images.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "ui_kit/image_utils.h"

#include <corvid/platform/picture_reader.h>

QSize picture_header_size(const QString &path) {
    const corvid::platform::PictureInfo info = corvid::platform::inspectPicture(path);
    // A header the reader will not draw becomes an invalid QSize, which picture_size_allowed then
    // refuses.
    return info.drawable() ? info.size : QSize();
}

bool picture_size_allowed(const QSize &size) {
    // QSize(0, 0) counts as valid, so the >= 1 tests are what reject empty pictures. The product
    // is taken in qint64 so that, for example, 50000 x 50000 = 2.5e9 cannot overflow int before it
    // is compared.
    return size.isValid() && size.width() >= 1 && size.height() >= 1 &&
           qint64(size.width()) * size.height() <= kMaxPicturePixels;
}

QImage load_picture_checked(const QString &path, int maxSide) {
    corvid::platform::PictureRequest request;
    // A maxSide of 0 or below leaves fitInto unset, so the request asks for no scaling.
    if (maxSide > 0) request.fitInto = QSize(maxSide, maxSide);
    return corvid::platform::readPicture(path, request);
}

// write_circle_thumb_png uses this to decode only the centre square, at the thumbnail side.
QImage load_picture_region_checked(const QString &path, const QRect &clip, const QSize &scaledTo) {
    corvid::platform::PictureRequest request;
    request.clip = clip;
    request.scaledTo = scaledTo;
    return corvid::platform::readPicture(path, request);
}

QString ensure_circle_thumb_png_in(const QString &cacheDir, const QString &thumbPath) {
    const QString path = circle_thumb_path_in(cacheDir, thumbPath);
    if (path.isEmpty()) return QString();
    // An existing file is reused as it is; because its name hashes the source's size and
    // modification time, a changed thumbnail gets a new name instead of a stale copy.
    if (QFileInfo(path).isFile()) return path;
    QDir().mkpath(cacheDir);
    return write_circle_thumb_png(thumbPath, path) ? path : QString();
}

QString circle_thumb_path_in(const QString &cacheDir, const QString &thumbPath) {
    const QFileInfo info(thumbPath);
    if (!info.isFile()) return QString();
    // The key joins path, size, mtime and 320, then SHA-1 turns it into 40 hex characters. The 320
    // here must match the cap in write_circle_thumb_png, or thumbnails of the old side would be
    // reused.
    const QString key = info.absoluteFilePath() + QLatin1Char('|') + QString::number(info.size()) + QLatin1Char('|') +
                        QString::number(info.lastModified().toMSecsSinceEpoch()) + QLatin1Char('|') +
                        QString::number(320);
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex());
    return QDir(cacheDir).filePath(QStringLiteral("circle_thumb_") + hash + QStringLiteral(".png"));
}

bool write_circle_thumb_png(const QString &thumbPath, const QString &path) {
    const QSize size = picture_header_size(thumbPath);
    if (!picture_size_allowed(size)) return false;
    // For a 640 x 480 thumbnail, m = 480 and t = 320, the square is (80, 0, 480, 480), and it is
    // decoded straight to 320 x 320.
    const int m = std::min(size.width(), size.height());
    const int t = std::min(m, 320);
    const QRect square((size.width() - m) / 2, (size.height() - m) / 2, m, m);
    const QImage picture = load_picture_region_checked(thumbPath, square, QSize(t, t));
    if (picture.isNull()) return false;
    QImage round(t, t, QImage::Format_ARGB32_Premultiplied);
    round.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished painting before the image is
        // saved; the ellipse clip leaves the corners transparent.
        QPainter painter(&round);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        QPainterPath clip;
        clip.addEllipse(QRectF(0, 0, t, t));
        painter.setClipPath(clip);
        painter.drawImage(QPointF(0, 0), picture);
    }
    return save_png_atomically(round, path);
}

QString ensure_circle_mask_png(int d, unsigned argb) { return ensure_circle_mask_png_in(ui_cache_dir(), d, argb); }

QString ensure_circle_mask_png_in(const QString &cacheDir, int d, unsigned argb) {
    // The file name carries d and the colour as 8 hex digits, for example d = 96 and 0xff202020
    // give "..._96_cff202020.png".
    if (d < 1 || d > 2048) return QString();
    const QString name = QStringLiteral("circle_cutout_mask_v2_%1_c%2.png").arg(d).arg(argb, 8, 16, QLatin1Char('0'));
    const QString path = QDir(cacheDir).filePath(name);
    if (QFileInfo(path).isFile()) return path;
    QDir().mkpath(cacheDir);
    QImage image(d, d, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor::fromRgba(argb));
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        // Clear mode zeroes whatever the ellipse covers, so the brush colour does not matter, only
        // its coverage; the antialiased edge is cleared only in part.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawEllipse(QRectF(0, 0, d, d));
    }
    return save_png_atomically(image, path) ? path : QString();
}

// The +50 rounds to the nearest: d = 200 gives 650 / 100 = 6, d = 400 gives 12, and d = 1000 gives
// 30, which is clamped to 18.
int ring_thickness(int d) { return std::clamp((3 * d + 50) / 100, 6, 18); }

int ring_steps(int d, int t) {
    if (d - t < 2) return 3;
    // The step count is roughly the length of the circle through the middle of the pen: d = 200, t
    // = 6 gives 194 pi = 609.5, which becomes 609.
    return std::max(1, static_cast<int>((d - t) * M_PI + 0.5));
}

int ring_step(int steps, double fraction) { return std::clamp(static_cast<int>(steps * fraction + 0.5), 0, steps); }

QImage draw_ring(int d, int t, const QColor &colour, double fraction) {
    // Writing !(fraction > 0) also rejects NaN, which a plain fraction <= 0 test would let
    // through.
    if (d < 1 || d > 2048 || !(fraction > 0)) return {};
    fraction = std::min(fraction, 1.0);
    QImage image(d, d, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colour, t, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
    // Insetting by half the pen keeps the stroke inside the image; the value is truncated, so t =
    // 7 gives an inset of 3.
    const int inset = static_cast<int>(t * 0.5);
    const QRectF rect(inset, inset, d - 2 * inset, d - 2 * inset);
    if (fraction >= 1.0)
        painter.drawEllipse(rect);
    else
        painter.drawArc(rect, 1440, -static_cast<int>(std::lround(fraction * 5760)));
    return image;
}

bb::cascades::Image ensure_circle_ring_track_image(int size, int thickness, const QColor &colour) {
    if (size < 1 || size > 2048) return bb::cascades::Image();
    // The cache is static, so it keeps each ring for the life of the process; a miss draws the
    // ring once and stores it.
    static QHash<QString, bb::cascades::Image> cache;
    const QString key = QStringLiteral("circle_track_v1_%1_t%2_c%3")
                            .arg(size)
                            .arg(thickness)
                            .arg(static_cast<uint>(colour.rgba()), 8, 16, QLatin1Char('0'));
    auto it = cache.constFind(key);
    if (it != cache.constEnd()) return *it;
    const bb::cascades::Image image = make_cascades_image_from_qimage(draw_ring(size, thickness, colour, 1.0));
    cache.insert(key, image);
    return image;
}
