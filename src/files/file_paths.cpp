#include "files/file_paths.h"

#include "corvid/platform/paths.h"
#include "ui_kit/device_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace files {

QString localPathFromUrl(const QString &pathOrUrl) {
    if (pathOrUrl.startsWith(QLatin1String("file://"))) return QUrl(pathOrUrl).toLocalFile();
    return pathOrUrl;
}

QString cleanedPath(const QString &path) { return path.isEmpty() ? QString() : QDir::cleanPath(path); }

bool isUsableFile(const QString &path) {
    if (path.isEmpty()) return false;
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

QString fileNamePart(const QString &name) {
    const int cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    return name.mid(cut + 1).trimmed();
}

QString devicePathOf(const QString &devicePath) { return corvid::platform::devicePath(devicePath); }

QString sharedRoot() { return devicePathOf(QStringLiteral("/accounts/1000/shared")); }

QString productDownloadsFolder() { return devicePathOf(QStringLiteral("/accounts/1000/shared/downloads/Nimbo")); }

const QStringList &sharedFolders() {
    static const QStringList folders{
        QStringLiteral("/accounts/1000/shared/downloads"), QStringLiteral("/accounts/1000/shared/documents"),
        QStringLiteral("/accounts/1000/shared/photos"),    QStringLiteral("/accounts/1000/shared/music"),
        QStringLiteral("/accounts/1000/shared/videos"),    QStringLiteral("/accounts/1000/shared/misc")};
    return folders;
}

bool isInSharedFolder(const QString &path) {
    const QString root = sharedRoot();
    return !root.isEmpty() && path.startsWith(root + QLatin1Char('/'));
}

QString pickedPath(const QString &answer) {
    // Blanks before the path are no part of it (it starts with "/" or "file://"); those at its
    // end may be: a name may end in a blank, a tab or a line feed.
    int start = 0;
    while (start < answer.size() && answer.at(start).isSpace()) ++start;
    const QString path = localPathFromUrl(answer.mid(start));
    // Cleaning would turn a device folder followed by four ".." parts and "etc" into a path
    // outside every device folder before it is mapped; like the device's own mapping, refuse
    // any "..".
    if (path.split(QLatin1Char('/')).contains(QLatin1String(".."))) return QString();
    return local_path_for_device_path(cleanedPath(path));
}

}  // namespace files
