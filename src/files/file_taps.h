#pragma once
// Taps on files and opening them. A tap on a file row keeps a copy in the product downloads
// folder (the file is downloaded first when it is not here, and copied on arrival); a tap on
// its icon opens the file with the platform (downloaded first when needed, then announced).
// The lookup of a usable local file for an id, the platform's open action and the "File
// saved" / "File downloaded" toast live here too, for the other jobs of the files part.
#include "ui_kit/part_context.h"

#include <QObject>
#include <QString>

namespace bb::system {
class InvokeManager;
}

class FileTaps : public QObject {
    Q_OBJECT
public:
    explicit FileTaps(PartContext &context, QObject *parent = nullptr);

    void onFileTapped(const QString &hint, qint64 fileId, const QString &name);
    void onFileIconTapped(const QString &hint, qint64 fileId, const QString &name);

    // A usable local file for the id: the hint (a path or file URL) when it is one, else the
    // known shared copy, else the known media path; empty when none is here.
    QString resolveLocalPathForFileId(qint64 fileId, const QString &hint);
    // The platform's open action for a file no page of ours shows.
    void invokeOpenFile(const QString &path);
    // "File saved: <name>" for a file in the shared folders, else "File downloaded: <name>".
    void postFileDownloadedNotification(const QString &path, const QString &name);

private:
    // A usable local file for the id: the known media path when the file is there.
    QString usableMediaPath(qint64 fileId);

    PartContext &m_context;
    bb::system::InvokeManager *m_invoke = nullptr;
};
