#pragma once
// A picture file whose header declares any size: a small real PNG with the width and height
// of its header replaced (and the header's checksum made right again). Reading its size is
// cheap; decoding it would take the memory the header asks for.
#include <QFile>
#include <QImage>
#include <QString>

inline bool write_png_declaring_size(const QString &path, quint32 w, quint32 h) {
    QImage small(8, 8, QImage::Format_RGB32);
    small.fill(Qt::red);
    if (!small.save(path, "PNG")) return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite)) return false;
    QByteArray bytes = f.readAll();
    if (bytes.size() < 33 || bytes.mid(12, 4) != "IHDR") return false;
    auto put32 = [&bytes](int at, quint32 v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
    };
    put32(16, w);
    put32(20, h);
    quint32 crc = 0xFFFFFFFFu;  // CRC-32 of the chunk's type and data
    for (int i = 12; i < 29; ++i) {
        crc ^= quint8(bytes[i]);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    put32(29, crc ^ 0xFFFFFFFFu);
    f.seek(0);
    return f.write(bytes) == bytes.size();
}
