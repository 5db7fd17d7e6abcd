#pragma once
// Which rounded picture in the "avatar-cache" folder belongs to which picture file id, kept
// across runs so that a chat row shows a picture already made at once after a restart,
// without asking the backend for the file again.
//
// The index is a text file in the cache folder, one line per picture: the file id, the
// downloaded source path and the rounded copy's file name, separated by tabs; a later line
// for an id wins. An entry counts only while the source still exists and the rounded copy
// exists and is not older than it, so a cleared files folder or a changed picture is
// fetched again. Lines that do not parse are skipped. Everything runs on the interface
// thread.
#include <QHash>
#include <QString>

class AvatarIndex {
public:
    explicit AvatarIndex(QString cacheDir);

    // The rounded copy for fileId when the entry is still good; "" otherwise.
    QString roundedPathFor(qint64 fileId);
    // Records that roundedPath (a file in the cache folder) was made from sourcePath.
    void remember(qint64 fileId, const QString &sourcePath, const QString &roundedPath);
    // Forgets every entry (another account may log in next, with other ids).
    void clear();

private:
    struct Entry {
        QString source;
        QString roundedName;
    };
    void load();
    QString indexPath() const;

    QString m_cacheDir;
    bool m_loaded = false;
    QHash<qint64, Entry> m_entries;
};
