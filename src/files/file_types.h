#pragma once
// What a file is by its name: the MIME type the open action names, the transfer mode it is
// handed over with, and the size texts of the files pages.
#include <QString>

namespace files {

// MIME type by the suffix after the last "." of the file name, in lower case.
QString mimeTypeForPath(const QString &path);
// Files in the shared folders are handed over as they are (Preserve, 1); the application's own
// files as a read-only copy (CopyReadOnly, 2).
int transferModeForPath(const QString &path);
// "1023 B", "1.0 KB", "1024.0 KB", "1.00 GB".
QString sizeText(qint64 bytes);

// Bytes of the regular files below a path, hidden entries left out. Links are followed (a
// cache folder may be a link to where the files lie), each folder counted once, so a link
// loop cannot make the scan run away.
qint64 dirSizeBytes(const QString &path);
// Deletes a path and everything (not hidden) below it; links are removed as links. What is
// neither a file, a link nor a folder (a pipe, a socket, a device) is left in place and counts as
// done, and so does a folder that stays only because such entries are inside. False when
// something else could not be removed (the rest is still tried).
bool removeTree(const QString &path);
// Deletes every entry (not hidden) of a folder; the folder itself stays. True when the folder
// does not exist or every entry went. A folder that is a link, or no folder, is not entered
// (its target may lie anywhere): nothing is removed and the result is false.
bool emptyFolder(const QString &folder);

}  // namespace files
