/*
 * Runs the update check as a chain of callbacks. onCheckUpdates starts the manifest request, and
 * its finished handler parses the manifest and opens the dialog. Confirming starts the download:
 * readyRead streams the bytes into a QSaveFile and a SHA-256 hash, and the finished handler checks
 * size and digest before committing. Each reply is held in a QPointer that doubles as the busy
 * flag, and every handler ignores a sender that is no longer the current reply. Requests are ended
 * through release, which disconnects the reply from this object before aborting it.
 */
#include "updates/update_checker.h"

#include "ui_kit/display_cut.h"

#include <bb/system/SystemDialog>
#include <corvid/platform/paths.h>

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>

namespace {

// Without a size in the manifest a package may not grow beyond this.
constexpr qint64 kMaxUnsizedPackageBytes = 512LL * 1024 * 1024;

void release(QPointer<QNetworkReply> &slot, QObject *receiver) {
    // The slot is cleared and the reply disconnected before abort, so the finished signal that
    // abort emits reaches no handler here. deleteLater defers the deletion to the event loop.
    if (!slot) return;
    QNetworkReply *reply = slot;
    slot = nullptr;
    reply->disconnect(receiver);
    reply->abort();
    reply->deleteLater();
}

}  // namespace

UpdateChecker::UpdateChecker(PartContext &context, NetworkSettings settings, QObject *parent)
    : QObject(parent), m_context(context), m_settings(std::move(settings)) {}

UpdateChecker::~UpdateChecker() {
    // Both requests end, and no partial package is kept.
    cleanupUpdateManifestRequest();
    cleanupUpdateDownload(false);
    if (updateDialog) updateDialog->deleteLater();
}

QUrl UpdateChecker::updateManifestUrl() const {
    // An empty host gives an empty URL, which startUpdateManifestRequest reports as "No update
    // server is set".
    if (m_settings.updateHost.isEmpty()) return QUrl();
    return QUrl(QStringLiteral("https://%1/download/latest.json").arg(m_settings.updateHost));
}

QString UpdateChecker::packageFolder() {
    return corvid::platform::devicePath(QStringLiteral("/accounts/1000/shared/downloads/Nimbo"));
}

void UpdateChecker::onCheckUpdates() {
    // A second request while a check or download runs only shows a toast. Nothing restarts or
    // queues.
    if (checking() || downloading()) {
        m_context.showToast(QStringLiteral("Update check is already running"));
        return;
    }
    m_context.showToast(QStringLiteral("Checking for updates…"));
    startUpdateManifestRequest();
}

void UpdateChecker::cleanupUpdateManifestRequest() { release(m_manifestReply, this); }

void UpdateChecker::startUpdateManifestRequest() {
    cleanupUpdateManifestRequest();
    const QUrl url = updateManifestUrl();
    if (!url.isValid() || url.isEmpty()) {
        m_context.appendLog(QStringLiteral("ui: update manifest error try=0 err=no update host is set"));
        // Nothing failed: there is nowhere to ask (CORVID_UPDATE_HOST, README).
        m_context.showToast(QStringLiteral("No update server is set"));
        return;
    }
    QNetworkRequest request = make_network_request(url, m_settings);
    request.setTransferTimeout(m_transferTimeoutMs);
    // Reset per request, so an earlier oversize abort doesn't mark this one.
    m_manifestTooLarge = false;
    m_manifestReply = m_context.network().get(request);
    QNetworkReply *reply = m_manifestReply;
    connect(reply, &QNetworkReply::finished, this, &UpdateChecker::onUpdateManifestFinished);
    // The captured reply pointer lets progress from an older reply be ignored. Either the received
    // count or the announced total over kMaxManifestBytes aborts the request. The flag lets the
    // finished handler report the size instead of the abort's error.
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64 total) {
        if (reply == m_manifestReply && (received > kMaxManifestBytes || total > kMaxManifestBytes)) {
            m_manifestTooLarge = true;
            reply->abort();
        }
    });
}

void UpdateChecker::onUpdateManifestFinished() {
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    // Only the current manifest reply is handled.
    if (!reply || reply != m_manifestReply) return;
    const bool tooLarge = m_manifestTooLarge;
    const int http = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QString error = reply->error() == QNetworkReply::NoError ? QString() : reply->errorString();
    // Status 0 means no HTTP status and isn't an error on its own. A 404, for example, becomes
    // "HTTP status 404".
    if (error.isEmpty() && http != 0 && (http < 200 || http > 299)) error = QStringLiteral("HTTP status %1").arg(http);
    // The size verdict overrides the error text the abort produced.
    if (tooLarge) error = QStringLiteral("manifest larger than 64 KiB");
    // One byte past the limit is read, so an oversize body is caught even if progress never
    // reported it. The body must be read before the reply is released below.
    const QByteArray body = error.isEmpty() ? reply->read(kMaxManifestBytes + 1) : QByteArray();
    cleanupUpdateManifestRequest();
    if (error.isEmpty() && body.size() > kMaxManifestBytes) error = QStringLiteral("manifest larger than 64 KiB");
    if (!error.isEmpty()) {
        m_context.appendLog(QStringLiteral("ui: update manifest error try=0 err=%1").arg(error));
        m_context.showToast(QStringLiteral("Update check failed"));
        return;
    }
    UpdateManifest manifest;
    // Only UpdateAvailable goes on to the dialog. Every other verdict ends with a toast, and only
    // invalid JSON is also logged.
    switch (parse_update_manifest(body, manifest)) {
        case ManifestVerdict::InvalidJson:
            m_context.appendLog(QStringLiteral("ui: update manifest parse failed"));
            m_context.showToast(QStringLiteral("Update check failed (invalid JSON)"));
            return;
        case ManifestVerdict::InvalidManifest:
            m_context.showToast(QStringLiteral("Update check failed (invalid manifest)"));
            return;
        case ManifestVerdict::UpToDate:
            m_context.showToast(QStringLiteral("You're up to date (build %1)").arg(kOwnBuildNumber));
            return;
        case ManifestVerdict::UpdateAvailable:
            break;
    }
    // Stored for the download, which takes its package addresses, size and digest from it.
    updateManifest = manifest;
    // A dialog left from an earlier check is cancelled and replaced, so only one offer is shown.
    if (updateDialog) {
        updateDialog->cancel();
        updateDialog->deleteLater();
    }
    auto *dialog = new bb::system::SystemDialog(QStringLiteral("Download"), QStringLiteral("Cancel"), this);
    dialog->setTitle(QStringLiteral("Update available"));
    // A manifest without a version number is offered as "new".
    const QString version = manifest.version_number.isEmpty() ? QStringLiteral("new") : manifest.version_number;
    dialog->setBody(QStringLiteral("Version %1 (build %2) is available.\nDownload now?")
                        .arg(display_prefix(version, 64))
                        .arg(manifest.build_id));
    connect(dialog, &bb::system::SystemDialog::finished, this, &UpdateChecker::onUpdateDialogFinished);
    updateDialog = dialog;
    dialog->show();
}

void UpdateChecker::onUpdateDialogFinished(bb::system::SystemUiResult::Type result) {
    // The dialog is deleted whatever the choice, and forgotten if it is still the current one.
    // Only the Download button starts the download.
    auto *dialog = qobject_cast<bb::system::SystemDialog *>(sender());
    if (!dialog) return;
    if (dialog == updateDialog) updateDialog = nullptr;
    dialog->deleteLater();
    if (result == bb::system::SystemUiResult::ConfirmButtonSelection) startUpdateDownload();
}

void UpdateChecker::startUpdateDownload() {
    // Each confirmed download starts from the HTTPS try; a running download makes this do nothing.
    if (downloading()) return;
    updateDownloadTry = 0;
    startUpdateDownloadRequest();
}

void UpdateChecker::startUpdateDownloadRequest() {
    // Ends any earlier reply and discards its partial file before this try.
    cleanupUpdateDownload(false);
    const QUrl url = update_package_url_for_try(updateManifest, updateDownloadTry);
    // No usable address for this try ends the download with a toast, and no further try follows.
    if (!url.isValid()) {
        m_context.appendLog(
            QStringLiteral("ui: update download error try=%1 err=no usable package address").arg(updateDownloadTry));
        m_context.showToast(QStringLiteral("Update download failed"));
        return;
    }
    const QString folder = packageFolder();
    // A successful mkpath alone is not taken as enough; the path must also be a directory.
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
        m_context.showToast(QStringLiteral("Update download failed (can't create downloads folder)"));
        return;
    }
    updatePackagePath =
        folder + QLatin1Char('/') + update_package_file_name(updateManifest.version_number, updateManifest.build_id);
    // Written beside its final name and renamed into place only after the checks.
    m_packageFile = new QSaveFile(updatePackagePath, this);
    // On failure the file object is deleted and nulled at once. readyRead and cleanup test that
    // pointer.
    if (!m_packageFile->open(QIODevice::WriteOnly)) {
        delete m_packageFile;
        m_packageFile = nullptr;
        m_context.showToast(QStringLiteral("Update download failed (can't write file)"));
        return;
    }
    // Digest, count and flag are reset per try, so the plain-HTTP try is hashed from its first
    // byte.
    m_digest.reset();
    m_received = 0;
    m_packageTooLarge = false;
    QNetworkRequest request = make_network_request(url, m_settings);
    request.setTransferTimeout(m_transferTimeoutMs);
    m_downloadReply = m_context.network().get(request);
    connect(m_downloadReply, &QNetworkReply::readyRead, this, &UpdateChecker::onUpdateDownloadReadyRead);
    connect(m_downloadReply, &QNetworkReply::finished, this, &UpdateChecker::onUpdateDownloadFinished);
    m_context.showToast(QStringLiteral("Downloading update…"));
}

void UpdateChecker::onUpdateDownloadReadyRead() {
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply || reply != m_downloadReply) return;
    // The bytes are taken from the reply even when they are then dropped, because the file is gone
    // or the download is already marked too large.
    const QByteArray bytes = reply->readAll();
    if (!m_packageFile || m_packageTooLarge) return;
    // The manifest's size is the limit, or 512 MiB without one. For example, with size 1000,
    // chunks of 600 then 500 reach 1100, and the second chunk is aborted before it is hashed or
    // written.
    const qint64 limit = updateManifest.size_bytes > 0 ? updateManifest.size_bytes : kMaxUnsizedPackageBytes;
    m_received += bytes.size();
    if (m_received > limit) {
        // More than the manifest promised: the download cannot match.
        m_packageTooLarge = true;
        reply->abort();
        return;
    }
    m_digest.addData(bytes);
    // A short write uses the same flag, so it ends as "corrupted file" without a retry.
    if (m_packageFile->write(bytes) != bytes.size()) {
        m_packageTooLarge = true;
        reply->abort();
    }
}

void UpdateChecker::onUpdateDownloadFinished() {
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply || reply != m_downloadReply) return;
    // Bytes still buffered at finish are taken first, so size and digest cover the whole body.
    if (!m_packageTooLarge && reply->bytesAvailable() > 0) onUpdateDownloadReadyRead();
    const bool tooLarge = m_packageTooLarge;
    const int http = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QString error = reply->error() == QNetworkReply::NoError ? QString() : reply->errorString();
    if (error.isEmpty() && http != 0 && (http < 200 || http > 299)) error = QStringLiteral("HTTP status %1").arg(http);

    // Checked before the network error, because the abort this flag caused also sets an error. A
    // flagged download is never retried.
    if (tooLarge) {
        m_context.appendLog(
            QStringLiteral("ui: update size mismatch got=%1 want=%2").arg(m_received).arg(updateManifest.size_bytes));
        failDownload(QStringLiteral("Update download failed (corrupted file)"));
        return;
    }
    if (!error.isEmpty()) {
        m_context.appendLog(
            QStringLiteral("ui: update download error try=%1 err=%2").arg(updateDownloadTry).arg(error));
        // Only the first, HTTPS, try is retried, once, as try 1. A failure of that try ends the
        // download.
        if (updateDownloadTry == 0) {
            // The partial file goes before the second try starts.
            cleanupUpdateDownload(false);
            updateDownloadTry = 1;
            m_context.showToast(QStringLiteral("HTTPS download failed, trying HTTP…"));
            startUpdateDownloadRequest();
            return;
        }
        failDownload(QStringLiteral("Update download failed"));
        return;
    }
    // A manifest without a positive size skips this exact-size check. The download then relies on
    // the digest and the 512 MiB cap.
    if (updateManifest.size_bytes >= 1 && m_received != updateManifest.size_bytes) {
        m_context.appendLog(
            QStringLiteral("ui: update size mismatch got=%1 want=%2").arg(m_received).arg(updateManifest.size_bytes));
        failDownload(QStringLiteral("Update download failed (corrupted file)"));
        return;
    }
    const QString got = QString::fromLatin1(m_digest.result().toHex());
    const QString want = updateManifest.sha256.trimmed();
    // The hex digest is compared case-insensitively. A manifest without a digest fails here, so no
    // package is committed unchecked.
    if (want.isEmpty() || got.compare(want, Qt::CaseInsensitive) != 0) {
        m_context.appendLog(QStringLiteral("ui: update digest mismatch"));
        failDownload(QStringLiteral("Update download failed (corrupted file)"));
        return;
    }
    // The commit renames the file into place. A failed commit is only logged there, so the exists
    // check decides which toast is shown.
    cleanupUpdateDownload(true);
    if (QFileInfo::exists(updatePackagePath)) {
        removeEarlierPackages();
        m_context.showToast(QStringLiteral("Update downloaded: %1").arg(QFileInfo(updatePackagePath).fileName()));
    } else {
        m_context.showToast(QStringLiteral("Update download failed (can't write file)"));
    }
}

void UpdateChecker::removeEarlierPackages() {
    const QFileInfo kept(updatePackagePath);
    QDir folder(kept.path());
    // Hidden and system entries are listed too. Only names of the package pattern are removed, and
    // the just-saved file is skipped. A failed removal is logged, and the rest are still tried.
    const QStringList names = folder.entryList(QDir::Files | QDir::System | QDir::Hidden);
    for (const QString &name : names) {
        if (name == kept.fileName() || !is_update_package_file_name(name)) continue;
        if (folder.remove(name))
            m_context.appendLog(QStringLiteral("ui: update removed earlier package %1").arg(name));
        else
            m_context.appendLog(QStringLiteral("ui: update could not remove earlier package %1").arg(name));
    }
}

void UpdateChecker::failDownload(const QString &toast) {
    cleanupUpdateDownload(false);
    m_context.showToast(toast);
}

void UpdateChecker::cleanupUpdateDownload(bool keep) {
    // The reply is released before the file is committed or discarded, so none of its signals
    // reach this object afterwards.
    release(m_downloadReply, this);
    if (!m_packageFile) return;
    if (keep) {
        if (!m_packageFile->commit()) m_context.appendLog(QStringLiteral("ui: update package could not be saved"));
    } else {
        m_packageFile->cancelWriting();
        m_packageFile->commit();  // discards the temporary file, leaves any earlier package
    }
    // The file object is deleted and nulled on both paths, so the next try opens a fresh
    // QSaveFile.
    delete m_packageFile;
    m_packageFile = nullptr;
}
