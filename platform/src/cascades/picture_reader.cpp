#include "corvid/platform/picture_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include "corvid/platform/paths.h"
#include "picture_bounds.h"

namespace corvid::platform {

namespace {

// A vector picture of the program's own larger than this is not even parsed: a drawing of a
// few shapes is a few kilobytes.
constexpr qint64 kMaxVectorFileBytes = 4 * 1024 * 1024;

// A regular file opened for reading. The open never waits: the path is looked at first, and a
// FIFO or device put in its place between the look and the open is found on the open file.
class PictureFile {
public:
    explicit PictureFile(const QString& path) {
        if (path.isEmpty()) return;
        const QByteArray name = QFile::encodeName(path);
        struct stat st {};
        if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return;
        const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) return;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
            !m_file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            return;
        }
        m_bytes = st.st_size;
    }
    bool isOpen() const { return m_file.isOpen(); }
    qint64 bytes() const { return m_bytes; }
    QFile& device() { return m_file; }

private:
    QFile m_file;
    qint64 m_bytes = 0;
};

// The raster formats photos travel in, told by their signatures.
QByteArray rasterFormatOf(const QByteArray& head) {
    if (head.startsWith("\x89PNG\r\n\x1a\n")) return "png";
    if (head.startsWith("\xFF\xD8\xFF")) return "jpeg";
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a")) return "gif";
    if (head.size() >= 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WEBP") return "webp";
    if (head.startsWith("BM")) return "bmp";
    if (head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4))) return "tiff";
    return {};
}

// An SVG document (uncompressed; a compressed one cannot be looked into before it is unpacked).
bool looksLikeSvg(const QByteArray& head) {
    const QByteArray start = head.trimmed();
    return start.startsWith("<?xml") || start.startsWith("<svg") || start.startsWith("<!--");
}

PictureInfo refused(PictureVerdict verdict) {
    PictureInfo info;
    info.verdict = verdict;
    return info;
}

// The header's word on a picture, read by the handler of its format alone.
PictureInfo inspectHeader(QImageReader& reader, const QByteArray& format) {
    PictureInfo info;
    info.format = format;
    if (!reader.canRead()) {
        // No handler for the format here, or the signature is all there is of it.
        info.verdict = QImageReader::supportedImageFormats().contains(format) ? PictureVerdict::Unreadable
                                                                              : PictureVerdict::UnknownFormat;
        return info;
    }
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) {
        info.verdict = PictureVerdict::Unreadable;
        return info;
    }
    if (qint64(size.width()) * size.height() > kMaxPicturePixels) {
        info.verdict = PictureVerdict::TooLarge;
        return info;
    }
    info.verdict = PictureVerdict::Drawable;
    info.size = size;
    return info;
}

QImage decode(QImageReader& reader, const PictureInfo& info, const PictureRequest& request) {
    const QSize size = info.size;
    QSize from = size;
    if (request.clip.isValid()) {
        if (!QRect(QPoint(0, 0), size).contains(request.clip)) return {};
        reader.setClipRect(request.clip);
        from = request.clip.size();
    }
    QSize to = from;
    if (request.scaledTo.isValid() && !request.scaledTo.isEmpty())
        to = request.scaledTo;
    else if (request.fitInto.isValid() && !request.fitInto.isEmpty() &&
             (from.width() > request.fitInto.width() || from.height() > request.fitInto.height()))
        to = from.scaled(request.fitInto, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    if (to != from) reader.setScaledSize(to);
    QImage image = reader.read();
    // A handler that cannot clip or scale while decoding is finished here.
    if (!image.isNull() && image.size() != to) {
        if (request.clip.isValid() && image.size() == size) image = image.copy(request.clip);
        image = image.scaled(to, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

// Reads the picture on `device` by the handler of `format` alone: its header, and with a
// request its pixels.
QImage readAs(QIODevice& device, const QByteArray& format, const PictureRequest* request, PictureInfo& info) {
    QImageReader reader(&device, format);
    reader.setAutoDetectImageFormat(false);
    info = inspectHeader(reader, format);
    if (!info.drawable() || !request) return {};
    QImage image = decode(reader, info, *request);
    if (image.isNull()) info.verdict = PictureVerdict::Unreadable;
    return image;
}

// Inspects (and, with a request, decodes) the picture at path.
QImage run(const QString& path, PictureOrigin origin, const PictureRequest* request, PictureInfo& info) {
    PictureFile file(path);
    if (!file.isOpen()) {
        info = refused(PictureVerdict::Missing);
        return {};
    }
    const QByteArray head = file.device().peek(64);
    const QByteArray raster = rasterFormatOf(head);
    if (!raster.isEmpty()) {
        if (file.bytes() > kMaxPictureFileBytes) {
            info = refused(PictureVerdict::TooLarge);
            return {};
        }
        return readAs(file.device(), raster, request, info);
    }
    if (origin != PictureOrigin::Own || !looksLikeSvg(head)) {
        info = refused(PictureVerdict::UnknownFormat);
        return {};
    }
    // A drawing of the program's own: still bounded, as a drawing can embed pictures.
    if (file.bytes() > kMaxVectorFileBytes) {
        info = refused(PictureVerdict::TooLarge);
        return {};
    }
    QByteArray bytes = file.device().read(kMaxVectorFileBytes + 1);
    if (!bb::cascades::vectorPictureWithinBound(bytes, kMaxPicturePixels)) {
        info = refused(PictureVerdict::TooLarge);
        return {};
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return readAs(buffer, "svg", request, info);
}

}  // namespace

PictureOrigin pictureOriginOf(const QString& path) {
    if (path.isEmpty()) return PictureOrigin::Peer;
    const QString assets = QFileInfo(programDir() + QStringLiteral("/assets")).canonicalFilePath();
    const QString file = QFileInfo(path).canonicalFilePath();
    if (assets.isEmpty() || file.isEmpty()) return PictureOrigin::Peer;
    return file.startsWith(assets + QLatin1Char('/')) ? PictureOrigin::Own : PictureOrigin::Peer;
}

PictureInfo inspectPicture(const QString& path) { return inspectPicture(path, pictureOriginOf(path)); }

PictureInfo inspectPicture(const QString& path, PictureOrigin origin) {
    PictureInfo info;
    run(path, origin, nullptr, info);
    return info;
}

QImage readPicture(const QString& path, const PictureRequest& request, PictureInfo* info) {
    PictureInfo found;
    QImage image = run(path, pictureOriginOf(path), &request, found);
    if (info) *info = found;
    return image;
}

}  // namespace corvid::platform
