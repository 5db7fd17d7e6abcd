/*
 * Turns taps on file rows and file icons into actions: copy, open or download. A local file is
 * looked for in a fixed order: the tap's hint, then the shared copy known to the context's
 * FileTransfers, then the media path it knows. With no local file, the tap marks the id pending
 * and asks for it, registering what to do on arrival; FilesPart later carries that out. Opening
 * goes through the platform InvokeManager, with the MIME type and transfer mode taken from
 * file_types.
 */
#include "files/file_taps.h"

#include "files/file_paths.h"
#include "files/file_types.h"
#include "files/safe_copy.h"
#include "ui_kit/file_transfers.h"

#include <bb/system/InvokeManager.h>
#include <bb/system/InvokeRequest.h>
#include <bb/system/InvokeTargetReply.h>

#include <QFileInfo>
#include <QUrl>

FileTaps::FileTaps(PartContext &context, QObject *parent)
    : QObject(parent), m_context(context), m_invoke(new bb::system::InvokeManager(this)) {}

// The media path may name a file that is no longer there, for example after the cache was emptied;
// it is returned only while it is a regular file.
QString FileTaps::usableMediaPath(qint64 fileId) {
    const QString path = m_context.files().mediaPath(fileId);
    return files::isUsableFile(path) ? path : QString();
}

void FileTaps::onFileTapped(const QString &hint, qint64 fileId, const QString &name) {
    // Ids below 1 are ignored.
    if (fileId < 1) return;
    FileTransfers &transfers = m_context.files();
    QString local = files::isUsableFile(hint) ? hint : usableMediaPath(fileId);
    const QString copy = transfers.sharedCopy(fileId);
    // When a shared copy already exists, a second tap on the same file makes no second copy and
    // shows no toast.
    if (!copy.isEmpty()) {
        // The rows show the copy that is there.
        transfers.rememberSharedCopy(fileId, copy);
        return;
    }
    // With no local file, the copy is made on arrival, under the given name, by
    // FilesPart::copyArrivedToDownloads.
    if (local.isEmpty()) {
        m_context.appendLog(QStringLiteral("ui: file download file_id=%1").arg(fileId));
        transfers.setPendingFileId(fileId);
        transfers.copyToDownloadsOnArrival(fileId, name);
        transfers.requestForUser(fileId);
        return;
    }
    const QString made = files::copyFileToSharedDownloads(fileId, local, name);
    if (made.isEmpty()) {
        m_context.appendLog(QStringLiteral("ui: file save failed file_id=%1").arg(fileId));
        return;
    }
    // The toast below announces this copy, so a "downloaded" toast registered by an earlier icon
    // tap is cancelled; otherwise the user would see two toasts.
    transfers.cancelNotifyOnArrival(fileId);
    transfers.rememberSharedCopy(fileId, made);
    m_context.appendLog(QStringLiteral("ui: file saved: %1").arg(made));
    postFileDownloadedNotification(made, name);
}

// The file is opened from the first of these that exists: the hint, the shared copy, or the media
// path. Only when none exists is it downloaded.
void FileTaps::onFileIconTapped(const QString &hint, qint64 fileId, const QString &name) {
    if (fileId < 1) return;
    const QString display = files::fileNamePart(name);
    if (files::isUsableFile(hint)) {
        invokeOpenFile(hint);
        return;
    }
    FileTransfers &transfers = m_context.files();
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
    // A download already pending for this id is not logged or marked again. Only the arrival toast
    // is registered again.
    if (transfers.pendingFileId() == fileId) {
        // A name whose last part is empty, such as "dir/", registers no toast on arrival.
        if (!display.isEmpty()) transfers.notifyOnArrival(fileId, display);
        // A request that never came back is asked for again.
        transfers.requestForUser(fileId);
        return;
    }
    m_context.appendLog(QStringLiteral("ui: file download file_id=%1").arg(fileId));
    transfers.setPendingFileId(fileId);
    if (!display.isEmpty()) transfers.notifyOnArrival(fileId, display);
    transfers.requestForUser(fileId);
}

QString FileTaps::resolveLocalPathForFileId(qint64 fileId, const QString &hint) {
    // The hint may be a file URL. A usable hint is returned in cleaned form.
    const QString local = files::localPathFromUrl(hint);
    if (!local.isEmpty() && files::isUsableFile(local)) return files::cleanedPath(local);
    if (fileId < 1) return QString();
    const QString copy = m_context.files().knownSharedCopy(fileId);
    if (files::isUsableFile(copy)) return copy;
    return usableMediaPath(fileId);
}

void FileTaps::invokeOpenFile(const QString &path) {
    if (!files::isUsableFile(path)) {
        m_context.appendLog(QStringLiteral("ui: invoke missing file: %1").arg(path));
        return;
    }
    bb::system::InvokeRequest request;
    request.setAction(QStringLiteral("bb.action.OPEN"));
    request.setUri(QUrl::fromLocalFile(path));
    request.setMimeType(files::mimeTypeForPath(path));
    request.setFileTransferMode(bb::system::FileTransferMode::Type(files::transferModeForPath(path)));
    // A null reply means the request was not sent, and only a log line records it.
    bb::system::InvokeTargetReply *reply = m_invoke->invoke(request);
    if (!reply) {
        m_context.appendLog(QStringLiteral("ui: invoke failed (no reply) path=%1").arg(path));
        return;
    }
    // The path is stored on the reply so the finished handler can log it. The handler frees the
    // reply once finished has fired.
    reply->setProperty("invoke_path", path);
    connect(reply, &bb::system::InvokeTargetReply::finished, this, [this, reply] {
        m_context.appendLog(QStringLiteral("ui: invoke finished error=%1 path=%2")
                                .arg(int(reply->error()))
                                .arg(reply->property("invoke_path").toString()));
        reply->deleteLater();
    });
}

void FileTaps::postFileDownloadedNotification(const QString &path, const QString &name) {
    if (!files::isUsableFile(path)) {
        m_context.appendLog(QStringLiteral("ui: notify missing file: %1").arg(path));
        return;
    }
    const QString given = files::fileNamePart(name);
    // For example, a name of "docs/report.pdf" shows as "report.pdf". An empty name falls back to
    // the file name of the path.
    const QString display = files::safeFileName(given.isEmpty() ? QFileInfo(path).fileName() : given, 0);
    // A copy under the shared root, such as one in the product downloads folder, gives "File
    // saved: report.pdf".
    const QString title =
        files::isInSharedFolder(path) ? QStringLiteral("File saved") : QStringLiteral("File downloaded");
    m_context.showToast(QStringLiteral("%1: %2").arg(title, display));
}
