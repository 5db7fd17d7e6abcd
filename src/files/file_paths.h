#pragma once
// Local paths of files: file URLs, the test for a usable file, and where the device's shared
// folders ("/accounts/1000/shared/...") lie on this machine.
#include <QString>
#include <QStringList>

namespace files {

// A "file://" URL (compared case-sensitively) turned into its local path; anything else as given.
QString localPathFromUrl(const QString &pathOrUrl);
// Redundant separators and "." and ".." parts removed; empty stays empty.
QString cleanedPath(const QString &path);
// An existing regular file (symbolic links followed), not a folder.
bool isUsableFile(const QString &path);
// The last part of a name given as a path ("/" and "\" both separate), trimmed.
QString fileNamePart(const QString &name);

// Where a device path lies here; empty when it is no device path.
QString devicePathOf(const QString &devicePath);
// "/accounts/1000/shared" on this machine.
QString sharedRoot();
// The product downloads folder, "/accounts/1000/shared/downloads/Nimbo" on this machine.
QString productDownloadsFolder();
// The folders the pickers offer, as device paths, in their order.
const QStringList &sharedFolders();
// The path lies below the shared root (toasts say "File saved", opening preserves it).
bool isInSharedFolder(const QString &path);
// A picker's answer: a file URL or a path; device paths are mapped, others cleaned. Empty for
// an answer with a ".." part, which could climb out of the device's folders. The name keeps
// every character it has (blanks at its end, tabs, line feeds).
QString pickedPath(const QString &answer);

}  // namespace files
