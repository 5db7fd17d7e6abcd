/*
 * Identifies a file as WAV or MP4 from its first twelve bytes and fills MediaFileInfo from its
 * headers, returning a MediaFileError. For WAV it walks the RIFF chunks for the format fields and
 * the position and length of the sample data, then derives the duration. For MP4 it walks the
 * top-level boxes to the movie box and reads that box whole into memory. It takes the duration
 * from mvhd and the picture size from the first track whose header gives a positive width and
 * height. mediaFileErrorName gives each error a short lowercase name.
 */
#include "corvid/platform/media_file_info.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <limits>

namespace corvid::platform {

namespace {

// A movie header box larger than this is not something we were asked to play.
constexpr qint64 kMaxMoovBytes = 64 * 1024 * 1024;

// Callers must check that the four or eight bytes at the offset lie inside the array.
quint32 be32At(const QByteArray& b, qint64 at) { return qFromBigEndian<quint32>(b.constData() + at); }
quint64 be64At(const QByteArray& b, qint64 at) { return qFromBigEndian<quint64>(b.constData() + at); }

MediaFileError inspectWav(QFile& f, MediaFileInfo* info) {
    const qint64 fileSize = f.size();
    // Starts after the 12-byte RIFF header that inspectMediaFile already matched.
    qint64 pos = 12;
    bool haveFmt = false;
    while (pos + 8 <= fileSize) {
        f.seek(pos);
        const QByteArray head = f.read(8);
        if (head.size() != 8) return MediaFileError::Corrupt;
        const QByteArray id = head.left(4);
        const quint32 size = qFromLittleEndian<quint32>(head.constData() + 4);
        const qint64 body = pos + 8;
        // Only the first 16 bytes of fmt are read; a longer fmt chunk is skipped by the size step
        // below.
        if (id == "fmt ") {
            if (size < 16) return MediaFileError::Corrupt;
            const QByteArray fmt = f.read(16);
            if (fmt.size() != 16) return MediaFileError::Corrupt;
            info->audioFormat = qFromLittleEndian<quint16>(fmt.constData());
            info->channels = qFromLittleEndian<quint16>(fmt.constData() + 2);
            info->sampleRate = int(qFromLittleEndian<quint32>(fmt.constData() + 4));
            info->bitsPerSample = qFromLittleEndian<quint16>(fmt.constData() + 14);
            haveFmt = true;
        } else if (id == "data") {
            // A data chunk before any fmt chunk is treated as corrupt.
            if (!haveFmt) return MediaFileError::Corrupt;
            // Writers that never patched their header leave 0 or 0xFFFFFFFF
            // here; what is in the file is what can be played.
            info->dataOffset = body;
            const qint64 present = fileSize - body;
            // A declared size larger than the file is cut to what is present. For example, 1000
            // declared with 600 bytes after the header gives 600.
            info->dataSize = (size == 0 || size == 0xFFFFFFFFu) ? present : qMin<qint64>(size, present);
            break;
        }
        // Chunks are padded to even length, so a 17-byte chunk at 12 puts the next chunk at 12 + 8
        // + 17 + 1 = 38.
        pos = body + qint64(size) + (size & 1);
    }
    if (!haveFmt || info->dataOffset == 0) return MediaFileError::Corrupt;
    if (info->channels < 1 || info->sampleRate < 1 || info->bitsPerSample < 8 || info->bitsPerSample % 8 != 0)
        return MediaFileError::Corrupt;
    if (info->audioFormat != 1 && info->audioFormat != 3 && info->audioFormat != 0xFFFE)
        return MediaFileError::Unsupported;
    // For 44100 Hz stereo 16-bit audio this is 176400 bytes per second, so 1764000 data bytes give
    // 10000 ms. The checks above keep the divisor nonzero.
    const qint64 bytesPerSecond = qint64(info->sampleRate) * info->channels * (info->bitsPerSample / 8);
    const qint64 ms = info->dataSize * 1000 / bytesPerSecond;
    info->durationMs = quint32(qMin<qint64>(ms, std::numeric_limits<quint32>::max()));
    info->kind = MediaFileInfo::Kind::Wav;
    return MediaFileError::None;
}

// Walks the boxes of one level of `data` between `from` and `to`, calling
// `visit(type, payloadStart, payloadEnd)`; false when a box size is impossible.
template <typename F>
bool walkBoxes(const QByteArray& data, qint64 from, qint64 to, F visit) {
    qint64 pos = from;
    while (pos + 8 <= to) {
        // A size of 1 means a 64-bit size follows the type; a size of 0 means the box runs to
        // `to`.
        quint64 size = be32At(data, pos);
        const QByteArray type = data.mid(int(pos + 4), 4);
        qint64 header = 8;
        if (size == 1) {
            if (pos + 16 > to) return false;
            size = be64At(data, pos + 8);
            header = 16;
        } else if (size == 0) {
            size = quint64(to - pos);
        }
        // A size smaller than its own header or running past `to` stops the walk with false.
        if (size < quint64(header) || size > quint64(to - pos)) return false;
        visit(type, pos + header, pos + qint64(size));
        pos += qint64(size);
    }
    return true;
}

MediaFileError inspectMoov(const QByteArray& moov, MediaFileInfo* info) {
    bool haveMvhd = false;
    bool bad = false;
    const bool ok = walkBoxes(moov, 0, moov.size(), [&](const QByteArray& type, qint64 at, qint64 end) {
        if (type == "mvhd") {
            const int version = quint8(moov.at(int(at)));
            const qint64 need = version == 1 ? 32 : 20;
            // Too short a payload for the fields read below marks the movie corrupt instead of
            // reading past the box.
            if (end - at < need) {
                bad = true;
                return;
            }
            quint32 timescale;
            quint64 duration;
            bool unknown;
            if (version == 1) {
                timescale = be32At(moov, at + 20);
                duration = be64At(moov, at + 24);
                unknown = duration == std::numeric_limits<quint64>::max();
            } else {
                timescale = be32At(moov, at + 12);
                duration = be32At(moov, at + 16);
                unknown = duration == 0xFFFFFFFFu;
            }
            if (timescale == 0) {
                bad = true;
                return;
            }
            haveMvhd = true;
            // Dividing before multiplying keeps large durations from overflowing. For duration
            // 1001 and timescale 30: 33 * 1000 + 11 * 1000 / 30 = 33366 ms. An unknown duration
            // gives 0.
            const quint64 ms = unknown ? 0 : duration / timescale * 1000 + duration % timescale * 1000 / timescale;
            info->durationMs = quint32(qMin<quint64>(ms, std::numeric_limits<quint32>::max()));
        } else if (type == "trak" && !info->videoSize.isValid()) {
            walkBoxes(moov, at, end, [&](const QByteArray& inner, qint64 tat, qint64 tend) {
                if (inner != "tkhd") return;
                const int version = quint8(moov.at(int(tat)));
                const qint64 sizeAt = tat + (version == 1 ? 88 : 76);
                if (sizeAt + 8 > tend) return;
                // Keeps the high 16 bits of each width and height word, dropping the low 16.
                const int w = int(be32At(moov, sizeAt) >> 16);
                const int h = int(be32At(moov, sizeAt + 4) >> 16);
                if (w > 0 && h > 0) info->videoSize = QSize(w, h);
            });
        }
    });
    if (!ok || bad || !haveMvhd) return MediaFileError::Corrupt;
    info->kind = MediaFileInfo::Kind::Mp4;
    return MediaFileError::None;
}

MediaFileError inspectMp4(QFile& f, MediaFileInfo* info) {
    const qint64 fileSize = f.size();
    qint64 pos = 0;
    bool sawFtyp = false;
    while (pos + 8 <= fileSize) {
        f.seek(pos);
        const QByteArray head = f.read(16);
        if (head.size() < 8) return MediaFileError::Corrupt;
        quint64 size = be32At(head, 0);
        const QByteArray type = head.mid(4, 4);
        qint64 header = 8;
        if (size == 1) {
            if (head.size() < 16) return MediaFileError::Corrupt;
            size = be64At(head, 8);
            header = 16;
        } else if (size == 0) {
            size = quint64(fileSize - pos);
        }
        if (pos == 0 && type == "ftyp") sawFtyp = true;
        // An impossible size is Corrupt once the file began with ftyp, and Unsupported otherwise.
        if (size < quint64(header) || size > quint64(fileSize - pos))
            return sawFtyp ? MediaFileError::Corrupt : MediaFileError::Unsupported;
        if (type == "moov") {
            const qint64 len = qint64(size) - header;
            // A moov payload over 64 MiB is refused before anything is read into memory.
            if (len > kMaxMoovBytes) return MediaFileError::Unsupported;
            f.seek(pos + header);
            const QByteArray moov = f.read(len);
            if (moov.size() != len) return MediaFileError::Corrupt;
            // Only the first moov box is inspected; boxes after it are never read.
            return inspectMoov(moov, info);
        }
        pos += qint64(size);
    }
    return sawFtyp ? MediaFileError::Corrupt : MediaFileError::Unsupported;
}

}  // namespace

MediaFileError inspectMediaFile(const QString& path, MediaFileInfo* info) {
    *info = MediaFileInfo();
    const QFileInfo fi(path);
    if (path.isEmpty() || !fi.exists() || !fi.isFile()) return MediaFileError::Missing;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return MediaFileError::Unreadable;
    const QByteArray magic = f.read(12);
    if (magic.size() == 12 && magic.startsWith("RIFF") && magic.mid(8, 4) == "WAVE") return inspectWav(f, info);
    // Files may begin with ftyp or directly with moov. The size check only needs the first eight
    // bytes.
    if (magic.size() >= 8 && (magic.mid(4, 4) == "ftyp" || magic.mid(4, 4) == "moov")) return inspectMp4(f, info);
    return MediaFileError::Unsupported;
}

const char* mediaFileErrorName(MediaFileError e) {
    switch (e) {
        case MediaFileError::None:
            return "none";
        case MediaFileError::Missing:
            return "missing";
        case MediaFileError::Unreadable:
            return "unreadable";
        case MediaFileError::Unsupported:
            return "unsupported";
        case MediaFileError::Corrupt:
            return "corrupt";
    }
    // Reached only for values outside the enumerators.
    return "unknown";
}

}  // namespace corvid::platform
