#include "files/safe_copy.h"

#include "files/file_paths.h"
#include "ui_kit/file_name_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace files {

namespace {

constexpr int kMaxNameBytes = 255;
constexpr int kMaxClash = 999;

// Keeps whole characters while the UTF-8 form fits in maxBytes.
QString cutToBytes(const QString &text, int maxBytes) {
    QString out;
    int bytes = 0;
    const QVector<uint> codes = text.toUcs4();
    for (uint c : codes) {
        const QString one = QString::fromUcs4(&c, 1);
        const int n = one.toUtf8().size();
        if (bytes + n > maxBytes) break;
        bytes += n;
        out += one;
    }
    return out;
}

void splitName(const QString &name, QString &base, QString &ext) {
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0) {
        base = name;
        ext.clear();
    } else {
        base = name.left(dot);
        ext = name.mid(dot + 1);
    }
}

// A name cut to maxBytes keeps its extension (what the file opens with) whenever some of the
// base is left in front of it.
QString cutKeepingExtension(const QString &name, int maxBytes) {
    if (name.toUtf8().size() <= maxBytes) return name;
    QString base, ext;
    splitName(name, base, ext);
    if (!ext.isEmpty()) {
        const QString kept = cutToBytes(base, maxBytes - 1 - ext.toUtf8().size()).trimmed();
        if (!kept.isEmpty()) return kept + QLatin1Char('.') + ext;
    }
    return cutToBytes(name, maxBytes).trimmed();
}

// Writes source into a new file at target; false with errno EEXIST when the name is taken.
bool copyExclusive(const QString &source, const QString &target, bool *taken) {
    *taken = false;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) return false;
    const QByteArray native = QFile::encodeName(target);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        *taken = errno == EEXIST;
        return false;
    }
    bool ok = true;
    while (ok && !in.atEnd()) {
        const QByteArray chunk = in.read(1 << 16);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) ok = false;
        const char *p = chunk.constData();
        qint64 left = chunk.size();
        while (ok && left > 0) {
            const ssize_t w = ::write(fd, p, size_t(left));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0)
                ok = false;
            else {
                p += w;
                left -= w;
            }
        }
    }
    if (::close(fd) != 0) ok = false;
    if (!ok) ::unlink(native.constData());
    return ok;
}

}  // namespace

QString safeFileName(const QString &name, qint64 fileId) {
    QString part = name;
    const int cut = std::max(part.lastIndexOf(QLatin1Char('/')), part.lastIndexOf(QLatin1Char('\\')));
    part = part.mid(cut + 1);
    QString kept = file_name_for_display(part);
    while (kept.startsWith(QLatin1Char('.'))) kept.remove(0, 1);
    kept = cutKeepingExtension(kept.trimmed(), kMaxNameBytes);
    if (kept.isEmpty()) return QStringLiteral("file_%1").arg(fileId);
    return kept;
}

QString clashName(const QString &name, int n) {
    QString base, ext;
    splitName(name, base, ext);
    const QString suffix = ext.isEmpty() ? QStringLiteral(" (%1)").arg(n) : QStringLiteral(" (%1).%2").arg(n).arg(ext);
    // The counter must fit: the base gives way.
    const int room = kMaxNameBytes - suffix.toUtf8().size();
    return cutToBytes(base, std::max(room, 1)) + suffix;
}

QString copyIntoFolder(const QString &source, const QString &folder, const QString &name) {
    if (!isUsableFile(source) || folder.isEmpty() || name.isEmpty()) return QString();
    if (!QDir().mkpath(folder)) return QString();
    const QString real = QFileInfo(folder).canonicalFilePath();
    if (real.isEmpty() || !QFileInfo(real).isDir()) return QString();
    for (int n = 0; n <= kMaxClash; ++n) {
        const QString candidate = n == 0 ? name : clashName(name, n);
        const QString target = real + QLatin1Char('/') + candidate;
        bool taken = false;
        if (copyExclusive(source, target, &taken)) return target;
        if (!taken) return QString();
    }
    return QString();
}

QString copyFileToPath(const QString &source, const QString &destination) {
    const QString from = cleanedPath(localPathFromUrl(source));
    if (!isUsableFile(from)) return QString();
    const QString to = cleanedPath(localPathFromUrl(destination));
    if (to.isEmpty()) return QString();
    const QFileInfo dest(to);
    if (dest.isDir()) return copyIntoFolder(from, to, safeFileName(QFileInfo(from).fileName(), 0));
    return copyIntoFolder(from, dest.path(), safeFileName(dest.fileName(), 0));
}

QString copyFileToSharedDownloads(qint64 fileId, const QString &source, const QString &name) {
    if (fileId < 1 || source.isEmpty() || !isUsableFile(source)) return QString();
    const QString folder = productDownloadsFolder();
    if (folder.isEmpty()) return QString();
    const QString realFolder = QFileInfo(folder).canonicalFilePath();
    if (source.startsWith(folder + QLatin1Char('/')) ||
        (!realFolder.isEmpty() && source.startsWith(realFolder + QLatin1Char('/'))))
        return source;
    QString wanted = fileNamePart(name);
    if (wanted.isEmpty()) wanted = QFileInfo(source).fileName().trimmed();
    return copyIntoFolder(source, folder, safeFileName(wanted, fileId));
}

}  // namespace files
