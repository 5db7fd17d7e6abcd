/*
 * Makes the rounded 144 × 144 avatar copies. The source is inspected and decoded within bounds
 * through the platform picture reader, scaled to cover the square, cropped to its centre and
 * clipped to corners of radius 24. The result is written to the cache under a name hashed from the
 * source path. A copy at least as new as the source is reused, and every failure returns the
 * source path unchanged, so a caller always gets a path back.
 */
#include "ui_kit/avatar_images.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "ui_kit/image_utils.h"

#include <corvid/platform/picture_reader.h>

namespace {

constexpr int kAvatarSide = 144;
constexpr int kAvatarRadius = 24;
// A downloaded picture may declare any size and be anything at all: the picture reader decodes
// it only when its bounds allow, and then no larger than the avatar needs.
QImage load_bounded(const QString &path) {
    const corvid::platform::PictureInfo header = corvid::platform::inspectPicture(path);
    if (!header.drawable()) return QImage();
    corvid::platform::PictureRequest request;
    const QSize declared = header.size;
    // A smaller decode is requested only when both sides exceed 144, expanded so that the shorter
    // side is exactly 144: for example, 1000 × 500 decodes at 288 × 144. A picture with either
    // side at or under 144 is read at its own size.
    if (declared.width() > kAvatarSide && declared.height() > kAvatarSide)
        request.scaledTo = declared.scaled(kAvatarSide, kAvatarSide, Qt::KeepAspectRatioByExpanding);
    return corvid::platform::readPicture(path, request);
}

}  // namespace

QString rounded_avatar_file_name(const QString &sourcePath) {
    const QByteArray digest = QCryptographicHash::hash(sourcePath.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QString::fromLatin1(digest) + QStringLiteral("-%1.png").arg(kAvatarSide);
}

QString ensure_rounded_avatar_png_in(const QString &cacheDir, qint64 fileId, const QString &sourcePath) {
    if (fileId < 1 || sourcePath.isEmpty()) return sourcePath;
    const QFileInfo source(sourcePath);
    if (!source.exists() || !source.isFile()) return sourcePath;

    const QString cached = QDir(cacheDir).filePath(rounded_avatar_file_name(sourcePath));
    const QFileInfo cachedInfo(cached);
    // Freshness is judged by modification time, and a copy with the same time as the source counts
    // as current.
    if (cachedInfo.exists() && cachedInfo.lastModified() >= source.lastModified()) return cached;

    QDir().mkpath(cacheDir);
    const QImage picture = load_bounded(sourcePath);
    if (picture.isNull()) return sourcePath;

    const QImage cover =
        picture.scaled(kAvatarSide, kAvatarSide, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // Centre crop: a 288 × 144 cover gives x = 72 and y = 0.
    const int x = std::max(0, (cover.width() - kAvatarSide) / 2);
    const int y = std::max(0, (cover.height() - kAvatarSide) / 2);
    const QImage square = cover.copy(x, y, kAvatarSide, kAvatarSide);

    QImage rounded(kAvatarSide, kAvatarSide, QImage::Format_ARGB32_Premultiplied);
    rounded.fill(Qt::transparent);
    {
        QPainter painter(&rounded);
        painter.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(0, 0, kAvatarSide, kAvatarSide), kAvatarRadius, kAvatarRadius, Qt::AbsoluteSize);
        painter.setClipPath(clip);
        painter.drawImage(0, 0, square);
    }
    return save_png_atomically(rounded, cached) ? cached : sourcePath;
}
