#include "bb/cascades/image.h"

#include <QCache>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include "bb/cascades/color.h"
#include "corvid/platform/picture_reader.h"

namespace bb {

ImageData::ImageData(PixelFormat::Type format, int width, int height) : m_format(format) {
    if (width <= 0 || height <= 0) return;
    const QImage::Format f = format == PixelFormat::RGBA_Premultiplied ? QImage::Format_RGBA8888_Premultiplied
                             : format == PixelFormat::RGBA             ? QImage::Format_RGBA8888
                                                                       : QImage::Format_RGBX8888;
    m_image = QImage(width, height, f);
    m_image.fill(Qt::transparent);
}

ImageData ImageData::fromImage(const QImage& image) {
    ImageData d;
    d.m_format = PixelFormat::RGBA_Premultiplied;
    d.m_image = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    return d;
}

}  // namespace bb

namespace bb::cascades {

const Color Color::Transparent = Color::fromARGB(0x00000000);
const Color Color::White = Color::fromARGB(0xFFFFFFFF);
const Color Color::Black = Color::fromARGB(0xFF000000);
const Color Color::Red = Color::fromARGB(0xFFFF0000);
const Color Color::Green = Color::fromARGB(0xFF00FF00);
const Color Color::Blue = Color::fromARGB(0xFF0000FF);
const Color Color::Gray = Color::fromARGB(0xFFA0A0A4);
const Color Color::DarkGray = Color::fromARGB(0xFF808080);
const Color Color::LightGray = Color::fromARGB(0xFFC0C0C0);

QString localPathForUrl(const QUrl& url) {
    if (url.isEmpty()) return {};
    if (url.isLocalFile()) return url.toLocalFile();
    if (url.scheme() == QLatin1String("asset")) {
        const QString rel = url.path().mid(url.path().startsWith('/') ? 1 : 0);
        return QCoreApplication::applicationDirPath() + QStringLiteral("/assets/") + rel;
    }
    if (url.scheme().isEmpty()) return url.path();
    return {};
}

namespace {
constexpr int kMaxDecodedSide = 4096;
// The decoded pictures kept for reuse, in bytes: about a screenful of photos and avatars
// scrolled back and forth. The interface stays within 80 MB with a long chat paged in and
// flung, and this is a fifth of that; pictures on screen are held by their views anyway
// (shared, not copied), and one larger than the budget is decoded but not kept. Leaving a
// chat gives back the pictures only its rows held (releaseUnsharedCachedImages): the chat
// list's pictures are its own, however many were read before.
constexpr qint64 kDecodedCacheBytes = 16 * 1024 * 1024;

QCache<QString, QImage>& decodedCache() {
    static QCache<QString, QImage> cache(int{kDecodedCacheBytes});
    return cache;
}
}  // namespace

qint64 decodedImageCacheBudget() { return kDecodedCacheBytes; }

qint64 decodedImageCacheBytes() { return decodedCache().totalCost(); }

void releaseUnsharedCachedImages() {
    QCache<QString, QImage>& cache = decodedCache();
    const QList<QString> keys = cache.keys();
    for (const QString& key : keys) {
        const QImage* image = cache.object(key);
        if (image && image->isDetached()) cache.remove(key);
    }
}

namespace {

// A side above 4096 is decoded scaled down to it.
QSize decodableSize(const QSize& declared) {
    if (declared.width() > kMaxDecodedSide || declared.height() > kMaxDecodedSide)
        return declared.scaled(kMaxDecodedSide, kMaxDecodedSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    return declared;
}

}  // namespace

QSize decodablePictureSize(const QString& path) {
    const corvid::platform::PictureInfo info = corvid::platform::inspectPicture(path);
    return info.drawable() ? decodableSize(info.size) : QSize();
}

QImage loadCachedImage(const QString& path, const QSize& fit) {
    if (path.isEmpty()) return {};
    const QFileInfo info(path);
    if (!info.isFile()) return {};
    QCache<QString, QImage>& cache = decodedCache();
    QString key = path + QLatin1Char('|') + QString::number(info.size()) + QLatin1Char('|') +
                  QString::number(info.lastModified().toMSecsSinceEpoch());
    if (fit.isValid() && !fit.isEmpty())
        key += QLatin1Char('|') + QString::number(fit.width()) + QLatin1Char('x') + QString::number(fit.height());
    if (QImage* hit = cache.object(key)) return *hit;
    // The reader decides on the header before any pixel is decoded: a picture refused by its
    // bounds or its format is not loaded, a side above 4096 is decoded scaled down, and so is a
    // picture larger than the size asked for.
    corvid::platform::PictureRequest request;
    request.fitInto = QSize(kMaxDecodedSide, kMaxDecodedSide);
    if (fit.isValid() && !fit.isEmpty()) request.fitInto = request.fitInto.boundedTo(fit);
    const QImage img = corvid::platform::readPicture(path, request);
    if (img.isNull()) return {};
    cache.insert(key, new QImage(img), std::max<int>(1, int(img.sizeInBytes())));
    return img;
}

void drawNineSlice(QPainter& painter, const QRectF& target, const QImage& image, const QMargins& margins) {
    if (image.isNull() || target.isEmpty()) return;
    if (margins.isNull()) {
        painter.drawImage(target, image);
        return;
    }
    // Source columns and rows: [0, l) [l, w - r) [w - r, w), the same for the rows.
    const qreal sl = margins.left(), sr = margins.right(), st = margins.top(), sb = margins.bottom();
    const qreal sw = image.width(), sh = image.height();
    const qreal fx = sl + sr > target.width() ? target.width() / (sl + sr) : 1.0;
    const qreal fy = st + sb > target.height() ? target.height() / (st + sb) : 1.0;
    const qreal tl = sl * fx, tr = sr * fx, tt = st * fy, tb = sb * fy;
    const qreal sx[4] = {0, sl, sw - sr, sw};
    const qreal sy[4] = {0, st, sh - sb, sh};
    const qreal tx[4] = {target.left(), target.left() + tl, target.right() - tr, target.right()};
    const qreal ty[4] = {target.top(), target.top() + tt, target.bottom() - tb, target.bottom()};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const QRectF to(QPointF(tx[col], ty[row]), QPointF(tx[col + 1], ty[row + 1]));
            const QRectF from(QPointF(sx[col], sy[row]), QPointF(sx[col + 1], sy[row + 1]));
            if (to.width() <= 0 || to.height() <= 0 || from.width() <= 0 || from.height() <= 0) continue;
            painter.drawImage(to, image, from);
        }
    }
}

Image::Image(const QUrl& source) : m_source(source), m_image(loadCachedImage(localPathForUrl(source))) {}

Image::Image(const bb::ImageData& data) : m_image(data.toImage().copy()) {}

}  // namespace bb::cascades
