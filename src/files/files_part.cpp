// The files part's construction, the pending file and its progress, and the arrival of a file.
#include "files/files_part.h"

#include "conversation/conversation_controller.h"
#include "files/file_paths.h"
#include "files/files_cache_page.h"
#include "files/safe_copy.h"
#include "messages/message_item_provider.h"
#include "ui_kit/file_transfers.h"
#include "ui_kit/value_maps.h"
#include "viewers/photo_viewer.h"
#include "viewers/video_viewer.h"

#include <bb/cascades/container.h>
#include <bb/cascades/datamodel.h>
#include <bb/cascades/listview.h>
#include <bb/cascades/pickers/FilePicker.h>
#include <bb/system/InvokeManager.h>

using namespace bb::cascades;

FilesPart::FilesPart(PartContext &host, Look &look, ConversationController &conversation, Shared shared)
    : QObject(nullptr), m_host(host), m_conversation(conversation), m_shared(std::move(shared)) {
    m_photo = std::make_unique<PhotoViewer>(static_cast<ViewerHost &>(*this), look);
    m_video = std::make_unique<VideoViewer>(static_cast<ViewerHost &>(*this), look);
    m_cache = std::make_unique<FilesCachePage>(look);
    m_invoke = new bb::system::InvokeManager(this);

    FileTransfers &files = m_host.files();
    connect(m_video.get(), &VideoViewer::videoDownloadWanted, this,
            [&files](qint64 fileId, int w, int h) { files.openVideoOnArrival(fileId, QSize(w, h)); });
    connect(m_cache.get(), &FilesCachePage::clearRequested, this, [this] { resetCacheState(); });
    m_cache->filesDir = m_shared.filesDir;
    m_cache->log = [this](const QString &line) { m_host.appendLog(line); };

    if (MessageItemProvider *provider = m_conversation.messageItemProvider()) {
        connect(provider, &MessageItemProvider::fileTapped, this, &FilesPart::onFileTapped);
        connect(provider, &MessageItemProvider::fileIconTapped, this, &FilesPart::onFileIconTapped);
        connect(provider, &MessageItemProvider::mediaTapped, this, &FilesPart::onMediaViewerRequested);
        connect(provider, &MessageItemProvider::videoTapped, this, &FilesPart::onVideoTapped);
    }
    connectArrivalIntents();
}

FilesPart::~FilesPart() = default;

qint64 FilesPart::filePendingFileId() const { return m_host.files().pendingFileId(); }

void FilesPart::setFilePendingFileId(qint64 fileId) { m_host.files().setPendingFileId(fileId); }

// The photo page first, then the intents in the files' fixed order.
void FilesPart::connectArrivalIntents() {
    FileTransfers &files = m_host.files();
    connect(&files, &FileTransfers::arrived, this,
            [this](qint64 fileId, const QString &path) { m_photo->onFileArrived(fileId, path); });
    connect(&files, &FileTransfers::videoViewerDue, this, [this](qint64 fileId, const QString &path, QSize hint) {
        if (files::isUsableFile(path)) m_video->openVideoViewer(fileId, path, hint.width(), hint.height());
    });
    connect(&files, &FileTransfers::copyToDownloadsDue, this, &FilesPart::copyArrivedToDownloads);
    connect(&files, &FileTransfers::saveAsDue, this, &FilesPart::saveArrivedAs);
    connect(&files, &FileTransfers::notifyDue, this,
            [this](qint64, const QString &path, const QString &name) { postFileDownloadedNotification(path, name); });
}

void FilesPart::copyArrivedToDownloads(qint64 fileId, const QString &path, const QString &name) {
    const QString copy = files::copyFileToSharedDownloads(fileId, path, name);
    if (copy.isEmpty()) {
        m_host.appendLog(QStringLiteral("ui: file download save failed file_id=%1\n").arg(fileId));
        return;
    }
    m_host.files().cancelNotifyOnArrival(fileId);
    m_host.files().rememberSharedCopy(fileId, copy);
    m_host.appendLog(QStringLiteral("ui: file downloaded: %1\n").arg(copy));
    postFileDownloadedNotification(copy, name);
}

void FilesPart::saveArrivedAs(qint64 fileId, const QString &path, const QString &destination) {
    const QString written = files::copyFileToPath(path, destination);
    if (written.isEmpty()) {
        m_host.appendLog(QStringLiteral("ui: save_as failed file_id=%1 dest=%2\n").arg(fileId).arg(destination));
        m_host.showToast(QStringLiteral("Save failed"));
        return;
    }
    m_host.files().cancelNotifyOnArrival(fileId);
    m_host.files().rememberSharedCopy(fileId, written);
    m_host.appendLog(QStringLiteral("ui: save_as ok file_id=%1 path=%2\n").arg(fileId).arg(written));
    postFileDownloadedNotification(written, QString());
}

void FilesPart::resetCacheState() {
    m_host.files().forgetMediaPaths();
    if (MessageItemProvider *provider = m_conversation.messageItemProvider()) provider->forgetChatState();
}

// -- ViewerHost.

Container *FilesPart::visibleScreen() const { return m_shared.visibleScreen ? m_shared.visibleScreen() : nullptr; }

void FilesPart::showMainScreen() {
    if (m_shared.showMainScreen) m_shared.showMainScreen();
}

void FilesPart::requestMediaFile(qint64 fileId) { m_host.files().requestForUser(fileId); }

QString FilesPart::copyToSharedDownloads(qint64 fileId, const QString &path) {
    return files::copyFileToSharedDownloads(fileId, path, QString());
}

void FilesPart::rememberSharedCopy(qint64 fileId, const QString &path) {
    m_host.files().rememberSharedCopy(fileId, path);
}

QString FilesPart::cachedMediaPath(qint64 fileId) { return m_host.files().mediaPath(fileId); }

void FilesPart::stopVoicePlayback() { emit voicePlaybackMustStop(); }

void FilesPart::stopInlinePlayback() { emit videoNotePlaybackMustStop(); }

void FilesPart::onMediaViewerRequested(QString path, qint64 fileId, int w, int h) {
    m_photo->onMediaViewerRequested(path, fileId, w, h);
}

void FilesPart::onVideoTapped(QString path, qint64 fileId, int w, int h) { m_video->onVideoTapped(path, fileId, w, h); }
