/*
 * Paints, caches and converts the pictures the interface draws. A bubble background is looked up
 * in the cache folder by a file name built from its size, radius and colour, checked once for
 * readability, and otherwise painted and written through a temporary file renamed into place.
 * QImages become platform images by copying pixels channel by channel, and placeholder avatars get
 * one of eight colours chosen from the id or name.
 */
#include "ui_kit/image_utils.h"

#include "ui_kit/data_file.h"

#include <cstdio>

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryFile>

#include <bb/imagedata.h>
#include <corvid/platform/paths.h>
#include <corvid/platform/picture_reader.h>

namespace {

// Limits both painted backgrounds and converted images; a larger side gives an empty result.
constexpr int kMaxSide = 2048;

// A file that exists but cannot be read as an image (cut short by a crash or a full disk)
// counts as missing, so it is painted again instead of being shown broken forever.
// Files checked or written by this process are trusted afterwards by their existence alone,
// so a row bind costs one stat.
bool readable_image_file(const QString &path) {
    static QSet<QString> checked;
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) return false;
    if (checked.contains(path)) return true;
    // A file that fails is not remembered, so it is inspected again on each call until it is
    // painted anew.
    if (!corvid::platform::inspectPicture(path).drawable()) return false;
    checked.insert(path);
    return true;
}

}  // namespace

QUrl local_file_url(const QString &path) { return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()); }

QString osicon_path(const QString &name) {
    return QDir(corvid::platform::programDir()).absoluteFilePath(QStringLiteral("assets/osicons/") + name);
}

bool is_regular_file(const QString &path) { return !path.isEmpty() && QFileInfo(path).isFile(); }

QString ui_cache_dir() { return dataFile(corvid::platform::dataDir(), corvid::data_folder::kUiCacheDir); }

// The colour goes in as 8 hex digits of its ARGB value, so opaque white ends the name in
// "_cffffffff.png".
QString bubble_bg_file_name(int w, int h, int r, const QColor &colour) {
    return QStringLiteral("bubble_bg_%1x%2_r%3_c%4.png")
        .arg(w)
        .arg(h)
        .arg(r)
        .arg(static_cast<uint>(colour.rgba()), 8, 16, QLatin1Char('0'));
}

// These files are a cache that is painted again when missing or unreadable, so the rename
// alone is enough: no flush to the disk, which would stall the interface thread on every
// first picture.
bool save_png_atomically(const QImage &image, const QString &path) {
    // The temporary file sits next to the target, so the rename stays within one folder.
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    if (!file.open()) return false;
    if (!image.save(&file, "PNG") || !file.flush()) return false;
    file.close();
    if (std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return false;
    // Past the rename the temporary name is gone; on every earlier failure auto-remove is still on
    // and the partial file is deleted when file goes out of scope.
    file.setAutoRemove(false);
    return true;
}

QString ensure_bubble_bg_png_in(const QString &cacheDir, int w, int h, int r, const QColor &colour) {
    if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide || r < 1) return QString();
    const QString path = QDir(cacheDir).filePath(bubble_bg_file_name(w, h, r, colour));
    if (readable_image_file(path)) return path;
    QDir().mkpath(cacheDir);

    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter lives in its own scope so it has finished drawing before the image is saved.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        // AbsoluteSize makes r a radius in pixels, not a percentage of the sides.
        painter.drawRoundedRect(QRectF(0, 0, w, h), r, r, Qt::AbsoluteSize);
    }
    return save_png_atomically(image, path) ? path : QString();
}

QString ensure_bubble_bg_png(int w, int h, int r, const QColor &colour) {
    return ensure_bubble_bg_png_in(ui_cache_dir(), w, h, r, colour);
}

bb::cascades::Image make_cascades_image_from_qimage(const QImage &image) {
    if (image.isNull() || image.width() < 1 || image.height() < 1 || image.width() > kMaxSide ||
        image.height() > kMaxSide)
        return bb::cascades::Image();
    const QImage source = image.format() == QImage::Format_ARGB32_Premultiplied
                              ? image
                              : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    bb::ImageData data(bb::PixelFormat::RGBA_Premultiplied, source.width(), source.height());
    unsigned char *out = data.pixels();
    if (!out) return bb::cascades::Image();
    // Rows of the target may be padded, so each starts at y times bytesPerLine, not at y times 4 ×
    // width.
    const int stride = data.bytesPerLine();
    for (int y = 0; y < source.height(); ++y) {
        const QRgb *in = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        unsigned char *line = out + static_cast<qsizetype>(y) * stride;
        for (int x = 0; x < source.width(); ++x) {
            const QRgb p = in[x];
            // QRgb holds 0xAARRGGBB; the bytes go out as R, G, B, A, so half-opaque premultiplied
            // red 0x80800000 becomes 80 00 00 80.
            line[4 * x + 0] = static_cast<unsigned char>((p >> 16) & 0xFF);
            line[4 * x + 1] = static_cast<unsigned char>((p >> 8) & 0xFF);
            line[4 * x + 2] = static_cast<unsigned char>(p & 0xFF);
            line[4 * x + 3] = static_cast<unsigned char>((p >> 24) & 0xFF);
        }
    }
    return bb::cascades::Image(data);
}

QColor placeholder_avatar_color(qint64 id, const QString &name) {
    static const QColor palette[8] = {QColor(43, 124, 255), QColor(0, 191, 165),  QColor(67, 160, 71),
                                      QColor(255, 112, 67), QColor(142, 36, 170), QColor(216, 27, 96),
                                      QColor(84, 110, 122), QColor(109, 76, 65)};
    quint32 x;
    if (id != 0) {
        const quint64 bits = static_cast<quint64>(id);
        // The 64-bit id is folded to 32 bits by xoring its halves; id 0 uses the name's hash
        // instead.
        x = static_cast<quint32>(bits & 0xFFFFFFFFu) ^ static_cast<quint32>(bits >> 32);
    } else {
        x = static_cast<quint32>(qHash(name));
    }
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    // The shifts and multiplies mix the high bits into the low three, which pick one of the eight
    // colours; a given id gets the same colour on every call.
    return palette[x & 7u];
}
