// Taps on files: the row keeps a copy in the product downloads folder, the icon opens the file;
// the lookup of a local file for an id, the platform's open action and the toast.
#include "files/files_part.h"

#include "files/file_paths.h"
#include "files/file_types.h"
#include "files/safe_copy.h"
#include "ui_kit/file_transfers.h"

#include <bb/system/InvokeManager.h>
#include <bb/system/InvokeRequest.h>
#include <bb/system/InvokeTargetReply.h>

#include <QFileInfo>
#include <QUrl>

// The path FileTransfers knows for the id, or empty when no usable file is there.
QString FilesPart::usableMediaPath(qint64 fileId) {
    const QString path = m_host.files().mediaPath(fileId);
    return files::isUsableFile(path) ? path : QString();
}

// An existing shared copy ends the tap, so the row never makes a second copy. With no local file
// the tap becomes a download with a copy-on-arrival intent; otherwise the copy is made now. The
// hint counts only if it is a usable file.
void FilesPart::onFileTapped(QString hint, qint64 fileId, QString name) {
    if (fileId < 1) return;
    FileTransfers &transfers = m_host.files();
    QString local = files::isUsableFile(hint) ? hint : usableMediaPath(fileId);
    const QString copy = transfers.sharedCopy(fileId);
    if (!copy.isEmpty()) {
        // The rows show the copy that is there.
        transfers.rememberSharedCopy(fileId, copy);
        return;
    }
    if (local.isEmpty()) {
        m_host.appendLog(QStringLiteral("ui: file download file_id=%1\n").arg(fileId));
        // Marked pending, so an icon tap on the same id while the file downloads only asks for it
        // again.
        setFilePendingFileId(fileId);
        transfers.copyToDownloadsOnArrival(fileId, name);
        requestMediaFile(fileId);
        return;
    }
    const QString made = files::copyFileToSharedDownloads(fileId, local, name);
    if (made.isEmpty()) {
        m_host.appendLog(QStringLiteral("ui: file save failed file_id=%1\n").arg(fileId));
        return;
    }
    // The copy exists now, so a notice an icon tap registered for this id's arrival is withdrawn.
    transfers.cancelNotifyOnArrival(fileId);
    transfers.rememberSharedCopy(fileId, made);
    m_host.appendLog(QStringLiteral("ui: file saved: %1\n").arg(made));
    postFileDownloadedNotification(made, name);
}

// Opens the first usable file of the hint, the shared copy and the media path. With none of them
// the file is requested, and a notice is registered for its arrival when a display name is left.
void FilesPart::onFileIconTapped(QString hint, qint64 fileId, QString name) {
    if (fileId < 1) return;
    const QString display = files::fileNamePart(name);
    if (files::isUsableFile(hint)) {
        invokeOpenFile(hint);
        return;
    }
    FileTransfers &transfers = m_host.files();
    const QString copy = transfers.sharedCopy(fileId);
    if (!copy.isEmpty()) {
        invokeOpenFile(copy);
        return;
    }
    const QString media = usableMediaPath(fileId);
    if (!media.isEmpty()) {
        invokeOpenFile(media);
        return;
    }
    if (filePendingFileId() == fileId) {
        if (!display.isEmpty()) transfers.notifyOnArrival(fileId, display);
        // A request that never came back is asked for again.
        requestMediaFile(fileId);
        return;
    }
    m_host.appendLog(QStringLiteral("ui: file download file_id=%1\n").arg(fileId));
    setFilePendingFileId(fileId);
    if (!display.isEmpty()) transfers.notifyOnArrival(fileId, display);
    requestMediaFile(fileId);
}

// The hint may be a file URL and is returned, passed through cleanedPath, only when it names a
// usable file. Next comes the known shared copy, then the media path. An id below 1 with no usable
// hint gives empty.
QString FilesPart::resolveLocalPathForFileId(qint64 fileId, const QString &hint) {
    const QString local = files::localPathFromUrl(hint);
    if (!local.isEmpty() && files::isUsableFile(local)) return files::cleanedPath(local);
    if (fileId < 1) return QString();
    const QString copy = m_host.files().knownSharedCopy(fileId);
    if (files::isUsableFile(copy)) return copy;
    return usableMediaPath(fileId);
}

void FilesPart::invokeOpenFile(const QString &path) {
    if (!files::isUsableFile(path)) {
        m_host.appendLog(QStringLiteral("ui: invoke missing file: %1\n").arg(path));
        return;
    }
    bb::system::InvokeRequest request;
    request.setAction(QStringLiteral("bb.action.OPEN"));
    request.setUri(QUrl::fromLocalFile(path));
    request.setMimeType(files::mimeTypeForPath(path));
    request.setFileTransferMode(bb::system::FileTransferMode::Type(files::transferModeForPath(path)));
    // The reply is deleted once it finishes; it carries the path only so the finish log can name
    // it.
    bb::system::InvokeTargetReply *reply = m_invoke->invoke(request);
    if (!reply) {
        m_host.appendLog(QStringLiteral("ui: invoke failed (no reply) path=%1\n").arg(path));
        return;
    }
    reply->setProperty("invoke_path", path);
    connect(reply, &bb::system::InvokeTargetReply::finished, this, [this, reply] {
        m_host.appendLog(QStringLiteral("ui: invoke finished error=%1 path=%2\n")
                             .arg(int(reply->error()))
                             .arg(reply->property("invoke_path").toString()));
        reply->deleteLater();
    });
}

void FilesPart::postFileDownloadedNotification(const QString &path, const QString &name) {
    if (!files::isUsableFile(path)) {
        m_host.appendLog(QStringLiteral("ui: notify missing file: %1\n").arg(path));
        return;
    }
    const QString given = files::fileNamePart(name);
    // The shown name is the given name if there is one, else the path's own file name, passed
    // through safeFileName with id 0.
    const QString display = files::safeFileName(given.isEmpty() ? QFileInfo(path).fileName() : given, 0);
    // A file inside a shared folder is reported as saved, any other as downloaded.
    const QString title =
        files::isInSharedFolder(path) ? QStringLiteral("File saved") : QStringLiteral("File downloaded");
    m_host.showToast(QStringLiteral("%1: %2").arg(title, display));
}
