#include "picture_bounds.h"

#include <QBuffer>
#include <QImageReader>
#include <QXmlStreamReader>

namespace bb::cascades {

namespace {

// The pixels of an embedded picture given as a data: address; -1 when it may not be drawn.
qint64 embeddedPixels(const QStringRef& href) {
    const int comma = href.indexOf(QLatin1Char(','));
    if (comma < 0) return -1;
    const QStringRef meta = href.mid(5, comma - 5);
    if (!meta.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive)) return -1;
    QByteArray data = QByteArray::fromBase64(href.mid(comma + 1).toLatin1());
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format();
    if (format.isEmpty() || format.startsWith("svg")) return -1;
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) return -1;
    return qint64(size.width()) * size.height();
}

}  // namespace

bool vectorPictureWithinBound(const QByteArray& bytes, qint64 maxPixels) {
    QXmlStreamReader xml(bytes);
    qint64 pixels = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        // Only image elements make the renderer read another picture; a reference to one
        // (use, pattern) draws what is already read.
        if (xml.name() != QLatin1String("image")) continue;
        QStringRef href;
        for (const QXmlStreamAttribute& a : xml.attributes())
            if (a.name() == QLatin1String("href")) href = a.value();
        const QStringRef trimmed = href.trimmed();
        if (trimmed.isEmpty()) continue;
        if (!trimmed.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) return false;
        const qint64 one = embeddedPixels(trimmed);
        if (one < 0) return false;
        pixels += one;
        if (pixels > maxPixels) return false;
    }
    return !xml.hasError();
}

}  // namespace bb::cascades
