#pragma once
// "Check updates": reads the manifest from the update host, offers a newer build than this
// one ("Update available"), downloads the package and keeps it only when its size and
// SHA-256 digest match the manifest. The package is written under a temporary name in the
// downloads folder and takes its name "Nimbo_<version>_build<N>.bar" only after both match,
// so a failed or corrupted download never replaces or leaves a file. Once a package is in
// place, the packages of earlier downloads in that folder (files of the same name pattern) are
// deleted: only the newest is kept. The package is never opened or run.
//
// The manifest comes over HTTPS with certificate checks only (default roots plus
// CORVID_TLS_EXTRA_CA): a failure ends the check, with no plain-HTTP second try, since the
// manifest is what vouches for the package. A package download that fails over HTTPS is tried
// once more over plain HTTP ("HTTPS download failed, trying HTTP…"); the package so read is
// held to the same digest and size of the HTTPS manifest, so nothing but the expected bytes can
// be kept. Requests go through the application's one network access manager (the context's).
#include "ui_kit/network_settings.h"
#include "ui_kit/part_context.h"
#include "updates/update_manifest.h"

#include <bb/system/SystemUiResult>

#include <QCryptographicHash>
#include <QObject>
#include <QPointer>

class QNetworkReply;
class QSaveFile;
namespace bb::system {
class SystemDialog;
}

class UpdateChecker : public QObject {
    Q_OBJECT
public:
    UpdateChecker(PartContext &context, NetworkSettings settings, QObject *parent = nullptr);
    ~UpdateChecker() override;

    // The side menu's "Check updates" (the caller has logged and closed the menu).
    void onCheckUpdates();
    // The manifest address; invalid when no update host is set.
    QUrl updateManifestUrl() const;
    static QString packageFolder();
    void setTransferTimeoutMs(int ms) { m_transferTimeoutMs = ms; }

    bool checking() const { return !m_manifestReply.isNull(); }
    bool downloading() const { return !m_downloadReply.isNull(); }

    UpdateManifest updateManifest;
    QPointer<bb::system::SystemDialog> updateDialog;
    QString updatePackagePath;
    // 0: the package's https address; 1: its plain-HTTP address (after a failed first try).
    int updateDownloadTry = 0;

public slots:
    void onUpdateDialogFinished(bb::system::SystemUiResult::Type result);
    void startUpdateDownload();

private slots:
    void onUpdateManifestFinished();
    void onUpdateDownloadReadyRead();
    void onUpdateDownloadFinished();

private:
    void startUpdateManifestRequest();
    void startUpdateDownloadRequest();
    // Ends a download; the package file is kept (renamed into place) only when `keep`.
    void cleanupUpdateDownload(bool keep);
    void cleanupUpdateManifestRequest();
    void failDownload(const QString &toast);
    // Deletes the packages of earlier downloads beside the one just saved.
    void removeEarlierPackages();

    PartContext &m_context;
    NetworkSettings m_settings;
    QPointer<QNetworkReply> m_manifestReply;
    QPointer<QNetworkReply> m_downloadReply;
    QSaveFile *m_packageFile = nullptr;
    QCryptographicHash m_digest{QCryptographicHash::Sha256};
    qint64 m_received = 0;
    bool m_manifestTooLarge = false;
    bool m_packageTooLarge = false;
    int m_transferTimeoutMs = 60000;
};
