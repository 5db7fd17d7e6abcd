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

// Bytes of the regular files below a path, hidden entries left out; links to folders are not
// followed, so a link loop cannot make the scan run away.
qint64 dirSizeBytes(const QString &path);
// Deletes a path and everything (not hidden) below it; links are removed as links. False when
// something could not be removed (the rest is still tried).
bool removeTree(const QString &path);

}  // namespace files
