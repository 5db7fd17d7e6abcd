/*
 * Copies a file into a chosen folder without ever replacing what is there. The name is first
 * passed through safeFileName. Then copyToPartFile writes the whole file under a new hidden name
 * inside the folder's real path and syncs it to disk. publish then gives it its final name by a
 * no-replace rename, and copyIntoFolder steps through clash names until one is free. All three
 * copy entry points end in copyIntoFolder. The part file's name carries the writer's process id,
 * so removeUnfinishedCopies can leave alone the files of a writer that is still running.
 */
#include "files/safe_copy.h"

#include "files/file_paths.h"
#include "ui_kit/display_cut.h"
#include "ui_kit/file_name_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace files {

namespace {

// Names are cut to 255 UTF-8 bytes; a taken name is retried with counters 1 to 999.
constexpr int kMaxNameBytes = 255;
constexpr int kMaxClash = 999;

// Keeps whole characters as a reader sees them while the UTF-8 form fits in maxBytes.
QString cutToBytes(const QString &text, int maxBytes) { return display_prefix_utf8(text, maxBytes); }

// Splits at the last dot. A dot at the start, or no dot, gives no extension, so ".profile" stays
// whole and "a.tar.gz" splits into "a.tar" and "gz".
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
        // The base gets the bytes left after the dot and the extension: a 300-byte name ending in
        // ".pdf" keeps 251 bytes of base, 255 in all. When nothing of the base would be left, the
        // whole name is cut instead and the extension may go.
        const QString kept = cutToBytes(base, maxBytes - 1 - ext.toUtf8().size()).trimmed();
        if (!kept.isEmpty()) return kept + QLatin1Char('.') + ext;
    }
    return cutToBytes(name, maxBytes).trimmed();
}

// Unfinished copies are written under a hidden name that carries the writer's process id:
// ".corvid-copy-<pid>-<random>.part".
const char kPartPrefix[] = ".corvid-copy-";
const char kPartSuffix[] = ".part";

// Writes until nothing is left. A write interrupted by a signal is repeated, a short write goes on
// from where it stopped, and an error or a zero-byte write fails.
bool writeAll(int fd, const char *p, qint64 left) {
    while (left > 0) {
        const ssize_t w = ::write(fd, p, size_t(left));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        left -= w;
    }
    return true;
}

// Copies source whole into a new hidden file in folder and returns its path; empty on failure
// (nothing is left behind then).
QString copyToPartFile(const QString &source, const QString &folder) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) return QString();
    QString part;
    int fd = -1;
    // O_EXCL with a random name makes the part file new and this writer's own. A taken name leads
    // to a new random one, up to 16 tries, and any other open error gives up. O_NOFOLLOW refuses a
    // link standing under the name.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        part = folder + QLatin1Char('/') + QLatin1String(kPartPrefix) + QString::number(::getpid()) + QLatin1Char('-') +
               QString::number(QRandomGenerator::global()->generate64(), 36) + QLatin1String(kPartSuffix);
        fd = ::open(QFile::encodeName(part).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) return QString();
    }
    if (fd < 0) return QString();
    bool ok = true;
    while (ok && !in.atEnd()) {
        const QByteArray chunk = in.read(1 << 16);
        // A read that returns nothing while an error is set fails the copy; an empty read at the
        // end of the file does not.
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) ok = false;
        ok = ok && writeAll(fd, chunk.constData(), chunk.size());
    }
    // Whole on the disk before it gets its name.
    if (ok && ::fsync(fd) != 0) ok = false;
    // A failing close also counts as a failed copy, and the part file is removed.
    if (::close(fd) != 0) ok = false;
    if (!ok) {
        ::unlink(QFile::encodeName(part).constData());
        return QString();
    }
    return part;
}

enum class Publish { Done, Taken, Failed };

// Gives the finished file its name without replacing anything there (a link planted under
// the name included).
Publish publish(const QString &part, const QString &target) {
    const QByteArray from = QFile::encodeName(part), to = QFile::encodeName(target);
    // The no-replace rename fails with EEXIST when the name is taken; the caller answers Taken
    // with the next clash name.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return Publish::Done;
    if (errno == EEXIST) return Publish::Taken;
    if (errno != EINVAL && errno != ENOSYS) return Publish::Failed;
    // A file system without the no-replace rename: a second name, then the first goes.
    if (::link(from.constData(), to.constData()) != 0) return errno == EEXIST ? Publish::Taken : Publish::Failed;
    ::unlink(from.constData());
    // Reached once the second name exists; link also refuses a taken name, and a failure to remove
    // the part name does not undo the publish.
    return Publish::Done;
}

// A pid counts as running when signal 0 reaches it or is refused only for permission; this
// process's own pid and non-positive values never count.
bool writerRuns(qint64 pid) { return pid > 0 && pid != ::getpid() && (::kill(pid_t(pid), 0) == 0 || errno == EPERM); }

}  // namespace

QString safeFileName(const QString &name, qint64 fileId) {
    QString part = name;
    // Only what follows the last slash or backslash is kept: "a\\b/c.txt" gives "c.txt". Leading
    // dots are then stripped so the copy is not hidden, and a name with nothing left, such as
    // "..." or empty, gives "file_<id>".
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
    // The folder's real path is used for both the part file and the target, so the rename stays
    // within one folder.
    const QString real = QFileInfo(folder).canonicalFilePath();
    if (real.isEmpty() || !QFileInfo(real).isDir()) return QString();
    const QString part = copyToPartFile(source, real);
    if (part.isEmpty()) return QString();
    // n = 0 tries the name itself, and a taken name moves on to the next counter. Any other
    // failure stops the loop; then, as when all 1000 names are taken, the part file is removed and
    // empty is returned.
    for (int n = 0; n <= kMaxClash; ++n) {
        const QString target = real + QLatin1Char('/') + (n == 0 ? name : clashName(name, n));
        const Publish published = publish(part, target);
        if (published == Publish::Done) return target;
        if (published == Publish::Failed) break;
    }
    ::unlink(QFile::encodeName(part).constData());
    return QString();
}

QString copyFileToPath(const QString &source, const QString &destination) {
    const QString from = cleanedPath(localPathFromUrl(source));
    if (!isUsableFile(from)) return QString();
    const QString to = cleanedPath(localPathFromUrl(destination));
    if (to.isEmpty()) return QString();
    const QFileInfo dest(to);
    // A folder destination gets the source's name; otherwise the chosen name goes through
    // safeFileName with id 0. A taken name is not replaced: picking an existing "a.txt" writes "a
    // (1).txt".
    if (dest.isDir()) return copyIntoFolder(from, to, safeFileName(QFileInfo(from).fileName(), 0));
    return copyIntoFolder(from, dest.path(), safeFileName(dest.fileName(), 0));
}

QString copyFileToSharedDownloads(qint64 fileId, const QString &source, const QString &name) {
    if (fileId < 1 || source.isEmpty() || !isUsableFile(source)) return QString();
    const QString folder = productDownloadsFolder();
    if (folder.isEmpty()) return QString();
    const QString realFolder = QFileInfo(folder).canonicalFilePath();
    // A source already inside the downloads folder, by its given or its real path, is returned
    // without copying.
    if (source.startsWith(folder + QLatin1Char('/')) ||
        (!realFolder.isEmpty() && source.startsWith(realFolder + QLatin1Char('/'))))
        return source;
    QString wanted = fileNamePart(name);
    if (wanted.isEmpty()) wanted = QFileInfo(source).fileName().trimmed();
    return copyIntoFolder(source, folder, safeFileName(wanted, fileId));
}

}  // namespace files

namespace files {

int removeUnfinishedCopies(const QStringList &folders) {
    int removed = 0;
    const QStringList pattern{QLatin1String(kPartPrefix) + QLatin1Char('*') + QLatin1String(kPartSuffix)};
    for (const QString &folder : folders) {
        if (folder.isEmpty()) continue;
        QDir dir(folder);
        // Hidden is needed because part names begin with a dot; links are skipped, and only the
        // folder's own entries are listed.
        for (const QFileInfo &info : dir.entryInfoList(pattern, QDir::Files | QDir::Hidden | QDir::System)) {
            if (info.isSymLink()) continue;
            const QString name = info.fileName();
            // sizeof counts the terminating zero, hence the minus one. "<prefix>1234-x9.part"
            // gives the middle "1234-x9.part" and pid 1234; a name whose pid is not a number is
            // removed.
            const QString middle = name.mid(int(sizeof kPartPrefix) - 1);
            bool numeric = false;
            const qint64 pid = middle.left(middle.indexOf(QLatin1Char('-'))).toLongLong(&numeric);
            if (numeric && writerRuns(pid)) continue;
            if (QFile::remove(info.filePath())) ++removed;
        }
    }
    return removed;
}

QStringList copyFolders() {
    QStringList folders{productDownloadsFolder()};
    // The shared folders are turned into this device's paths by devicePathOf.
    for (const QString &shared : sharedFolders()) folders.append(devicePathOf(shared));
    return folders;
}

}  // namespace files
