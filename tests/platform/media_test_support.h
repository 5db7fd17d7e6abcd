#pragma once
// Shared pieces of the media, camera, picker and clipboard tests: an offscreen
// application, the trace file, and tiny WAV and MP4 files built byte by byte.

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QtEndian>

#include "support/pump_until.h"

namespace media_test {

inline void ensureApp() {
    static int argc = 1;
    static char name[] = "platform_media_test";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Tests never make sound, whatever the machine has.
    if (qEnvironmentVariableIsEmpty("CORVID_AUDIO_OUTPUT")) qputenv("CORVID_AUDIO_OUTPUT", "none");
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

inline void drainEvents() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

inline QList<QJsonObject> readTrace(const QString& path, const QString& kind = QString()) {
    QList<QJsonObject> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.isEmpty()) continue;
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (kind.isEmpty() || o.value(QStringLiteral("kind")).toString() == kind) out.append(o);
    }
    return out;
}

inline QByteArray le16(quint16 v) {
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}
inline QByteArray le32(quint32 v) {
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}
inline QByteArray be32(quint32 v) {
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}
inline QByteArray be64(quint64 v) {
    QByteArray b(8, '\0');
    qToBigEndian(v, b.data());
    return b;
}

// A PCM WAV of the given length (silence), with an optional extra chunk before
// "data" the way some writers put "LIST" there.
inline QByteArray makeWav(int rate, int channels, int bits, int durationMs, bool extraChunk = false) {
    const quint32 bytesPerFrame = quint32(channels * bits / 8);
    const quint32 dataSize = quint32(qint64(rate) * durationMs / 1000) * bytesPerFrame;
    QByteArray fmt = le16(1) + le16(quint16(channels)) + le32(quint32(rate)) + le32(quint32(rate) * bytesPerFrame) +
                     le16(quint16(bytesPerFrame)) + le16(quint16(bits));
    QByteArray body = QByteArray("WAVE") + "fmt " + le32(quint32(fmt.size())) + fmt;
    if (extraChunk) body += QByteArray("LIST") + le32(5) + QByteArray("INFOx") + QByteArray(1, '\0');
    body += QByteArray("data") + le32(dataSize) + QByteArray(int(dataSize), '\0');
    return QByteArray("RIFF") + le32(quint32(body.size())) + body;
}

inline QByteArray box(const char* type, const QByteArray& payload) {
    return be32(quint32(8 + payload.size())) + QByteArray(type, 4) + payload;
}

// "mvhd" of version 0 (32-bit times) or 1 (64-bit times).
inline QByteArray mvhd(int version, quint32 timescale, quint64 duration) {
    QByteArray p = QByteArray(1, char(version)) + QByteArray(3, '\0');
    if (version == 1)
        p += be64(0) + be64(0) + be32(timescale) + be64(duration);
    else
        p += be32(0) + be32(0) + be32(timescale) + be32(quint32(duration));
    p += QByteArray(80, '\0');  // rate, volume, matrix, next track id and the rest
    return box("mvhd", p);
}

// "tkhd" of version 0 with a width and height in whole pixels.
inline QByteArray tkhd(quint32 width, quint32 height) {
    QByteArray p = QByteArray(4, '\0') + be32(0) + be32(0) + be32(1) + be32(0) + be32(0);
    p += QByteArray(8, '\0') + QByteArray(8, '\0') + QByteArray(36, '\0');
    p += be32(width << 16) + be32(height << 16);
    return box("tkhd", p);
}

// A small MP4: ftyp, moov with mvhd and one video track, then an mdat of
// `payload` bytes so that copies of it have a size worth watching.
inline QByteArray makeMp4(quint32 timescale, quint64 duration, quint32 width, quint32 height, int payload = 4096,
                          int mvhdVersion = 0) {
    const QByteArray trak = box("trak", tkhd(width, height));
    const QByteArray moov = box("moov", mvhd(mvhdVersion, timescale, duration) + trak);
    return box("ftyp", QByteArray("isom") + be32(512) + QByteArray("isomiso2")) + moov +
           box("mdat", QByteArray(payload, '\x5a'));
}

inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

}  // namespace media_test
