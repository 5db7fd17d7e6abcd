#include "files/file_types.h"

#include "files/file_paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QPair>
#include <QSet>

#include <sys/stat.h>

#include <cerrno>
#include <unistd.h>

namespace files {

QString mimeTypeForPath(const QString &path) {
    static const QHash<QString, QString> types{
        {"pdf", "application/pdf"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"txt", "text/plain"},
        {"log", "text/plain"},
        {"html", "text/html"},
        {"htm", "text/html"},
        {"json", "application/json"},
        {"xml", "application/xml"},
        {"csv", "text/csv"},
        {"mp3", "audio/mpeg"},
        {"ogg", "audio/ogg"},
        {"wav", "audio/wav"},
        {"m4a", "audio/mp4"},
        {"mp4", "video/mp4"},
        {"mov", "video/quicktime"},
        {"zip", "application/zip"},
        {"gz", "application/gzip"},
        {"7z", "application/x-7z-compressed"},
        {"rar", "application/x-rar-compressed"},
        {"doc", "application/msword"},
        {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"xls", "application/vnd.ms-excel"},
        {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"ppt", "application/vnd.ms-powerpoint"},
        {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    };
    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return QStringLiteral("application/octet-stream");
    return types.value(name.mid(dot + 1).toLower(), QStringLiteral("application/octet-stream"));
}

int transferModeForPath(const QString &path) { return isInSharedFolder(path) ? 1 : 2; }

QString sizeText(qint64 bytes) {
    const double b = double(bytes);
    if (bytes < 1024) return QStringLiteral("%1 B").arg(bytes);
    if (bytes < 1048576) return QStringLiteral("%1 KB").arg(b / 1024.0, 0, 'f', 1);
    if (bytes < 1073741824) return QStringLiteral("%1 MB").arg(b / 1048576.0, 0, 'f', 1);
    return QStringLiteral("%1 GB").arg(b / 1073741824.0, 0, 'f', 2);
}

namespace {

constexpr QDir::Filters kListed = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System;

}  // namespace

namespace {

// A folder by its device and inode: reached a second time through a link, it is not counted
// again, and a link back to a folder above cannot make the scan go round.
using FolderKey = QPair<quint64, quint64>;

qint64 sizeBelow(const QString &path, QSet<FolderKey> &seen) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 0;
    if (S_ISREG(st.st_mode)) return st.st_size;
    if (!S_ISDIR(st.st_mode)) return 0;
    const FolderKey key(quint64(st.st_dev), quint64(st.st_ino));
    if (seen.contains(key)) return 0;
    seen.insert(key);
    qint64 total = 0;
    const QStringList names = QDir(path).entryList(kListed);
    for (const QString &name : names) total += sizeBelow(path + QLatin1Char('/') + name, seen);
    return total;
}

}  // namespace

qint64 dirSizeBytes(const QString &path) {
    QSet<FolderKey> seen;
    return sizeBelow(path, seen);
}

namespace {

// What became of an entry: gone, left in place on purpose (a pipe, a socket or a device file is
// no downloaded file and may be held open by another program), or failed to go.
enum class Removal { Gone, LeftSpecial, Failed };

Removal removeEntry(const QString &path) {
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &st) != 0) return errno == ENOENT ? Removal::Gone : Removal::Failed;
    if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))
        return ::unlink(native.constData()) == 0 ? Removal::Gone : Removal::Failed;
    if (!S_ISDIR(st.st_mode)) return Removal::LeftSpecial;
    bool failed = false;
    int left = 0;
    const QStringList names = QDir(path).entryList(kListed);
    for (const QString &name : names) {
        const Removal r = removeEntry(path + QLatin1Char('/') + name);
        failed = failed || r == Removal::Failed;
        if (r == Removal::LeftSpecial) ++left;
    }
    if (::rmdir(native.constData()) == 0) return failed ? Removal::Failed : Removal::Gone;
    // A folder that stays only because of the special files left inside it was emptied as far
    // as it should be; anything else still inside (a hidden entry, a file that would not go)
    // is a failure.
    if (failed || left == 0 || errno != ENOTEMPTY) return Removal::Failed;
    const int remaining = QDir(path).entryList(kListed | QDir::Hidden).size();
    return remaining == left ? Removal::LeftSpecial : Removal::Failed;
}

}  // namespace

bool removeTree(const QString &path) { return removeEntry(path) != Removal::Failed; }

bool emptyFolder(const QString &folder) {
    struct stat st {};
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0) return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) return false;
    bool ok = true;
    const QStringList names = QDir(folder).entryList(kListed);
    for (const QString &name : names) ok = removeTree(folder + QLatin1Char('/') + name) && ok;
    return ok;
}

}  // namespace files
