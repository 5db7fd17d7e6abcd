#include "ui_kit/avatar_images.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include "ui_kit/image_utils.h"

#include <bb/cascades/image.h>

namespace {

constexpr int kAvatarSide = 144;
constexpr int kAvatarRadius = 24;
// A downloaded picture may declare any size and be a vector picture with anything inside: it
// is decoded only when the toolkit's bound allows, and then no larger than the avatar needs.
QImage load_bounded(const QString &path) {
    if (!bb::cascades::decodablePictureSize(path).isValid()) return QImage();
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    const QSize declared = reader.size();
    if (!declared.isValid() || declared.isEmpty()) return QImage();
    if (declared.width() > kAvatarSide && declared.height() > kAvatarSide)
        reader.setScaledSize(declared.scaled(kAvatarSide, kAvatarSide, Qt::KeepAspectRatioByExpanding));
    return reader.read();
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
    if (cachedInfo.exists() && cachedInfo.lastModified() >= source.lastModified()) return cached;

    QDir().mkpath(cacheDir);
    const QImage picture = load_bounded(sourcePath);
    if (picture.isNull()) return sourcePath;

    const QImage cover =
        picture.scaled(kAvatarSide, kAvatarSide, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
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
