#pragma once
// Copies of received files into folders the user sees. Names come from messages, so they are
// made safe first (no folder parts, control or direction characters, leading dots; at most 255
// bytes, the extension kept) and a copy never replaces anything: a taken name gets " (1)",
// " (2)" ... before its extension, also when another writer takes it first.
// A copy is written whole under a hidden temporary name in the destination folder and only then
// gets its name, so a copy cut short (the program killed, the disk full) never shows under the
// name the user looks for; removeUnfinishedCopies clears what such a copy left at the next start.
#include <QString>
#include <QStringList>

namespace files {

// The name a copy gets for a name from a message; "file_<id>" when nothing is left of it.
QString safeFileName(const QString &name, qint64 fileId);
// "base (n).ext", or "base (n)" without an extension.
QString clashName(const QString &name, int n);

// Copies source into folder (created with its parents) under name or its first free clash
// name (n = 1 to 999). The folder is resolved to its real path first; the name is given without
// replacing anything and never follows a link. The written path, or empty on any failure.
QString copyIntoFolder(const QString &source, const QString &folder, const QString &name);

// Save-as: source and destination may be file URLs; a destination that is a folder receives the
// source's name. The written path or empty.
QString copyFileToPath(const QString &source, const QString &destination);

// The row tap's copy into the product downloads folder; a source already there is returned as
// it is. The written path or empty.
QString copyFileToSharedDownloads(qint64 fileId, const QString &source, const QString &name);

// The folders copies are written into at the top: the product downloads folder and the picker's
// shared folders, on this machine.
QStringList copyFolders();
// Removes the temporary files of copies that never finished from the folders (not below them),
// leaving those of a copy another running program is still writing. How many went.
int removeUnfinishedCopies(const QStringList &folders);

}  // namespace files
