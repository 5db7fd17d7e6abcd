/*
 * Owns the file-handling pieces and wires them together: the tap handler, the save-as and attach
 * pickers, the photo and video viewers, and the cache page. The arrival signals of the context's
 * FileTransfers drive the deferred actions: the photo page, the video viewer, copies to downloads,
 * save-as and toasts. Copies and toasts go through FileTaps. Taps and picker requests from the UI
 * are forwarded one-to-one. On construction, temporary files of copies cut short in an earlier run
 * are removed.
 */
#include "files/files_part.h"

#include "files/attach_picker.h"
#include "files/file_paths.h"
#include "files/file_taps.h"
#include "files/files_cache_page.h"
#include "files/safe_copy.h"
#include "files/save_as_picker.h"
#include "ui_kit/file_transfers.h"
#include "viewers/photo_viewer.h"
#include "viewers/video_viewer.h"

#include <bb/cascades/pickers/FilePicker.h>

// m_saveAs is built from *m_taps in this list. Members are initialized in declaration order, so
// m_taps must stay declared before m_saveAs.
FilesPart::FilesPart(PartContext &context)
    : QObject(nullptr),
      m_context(context),
      m_taps(std::make_unique<FileTaps>(context)),
      m_saveAs(std::make_unique<SaveAsPicker>(context, *m_taps)),
      m_attach(std::make_unique<AttachPicker>(context)) {
    m_photo = std::make_unique<PhotoViewer>(context);
    m_video = std::make_unique<VideoViewer>(context);
    m_cache = std::make_unique<FilesCachePage>(context);
    // Emptying the cache makes this part forget the media paths and tell others that downloaded
    // files are gone.
    connect(m_cache.get(), &FilesCachePage::clearRequested, this, [this] { resetCacheState(); });
    connect(m_attach.get(), &AttachPicker::picked, this, &FilesPart::attachPicked);
    connectViewers();
    connectArrivalIntents();
    // A copy cut short in an earlier run left only its temporary file.
    const int unfinished = files::removeUnfinishedCopies(files::copyFolders());
    if (unfinished > 0) m_context.appendLog(QStringLiteral("ui: removed %1 unfinished copies").arg(unfinished));
}

FilesPart::~FilesPart() = default;

bb::cascades::pickers::FilePicker *FilesPart::saveAsPicker() const { return m_saveAs->picker(); }

bb::cascades::pickers::FilePicker *FilesPart::attachPicker() const { return m_attach->picker(); }

void FilesPart::connectViewers() {
    connect(m_photo.get(), &PhotoViewer::videoNotePlaybackMustStop, this, &FilesPart::videoNotePlaybackMustStop);
    connect(m_video.get(), &VideoViewer::voicePlaybackMustStop, this, &FilesPart::voicePlaybackMustStop);
    connect(m_video.get(), &VideoViewer::videoNotePlaybackMustStop, this, &FilesPart::videoNotePlaybackMustStop);
    // The video viewer's open request goes straight to the platform open action.
    connect(m_video.get(), &VideoViewer::openFileRequested, m_taps.get(), &FileTaps::invokeOpenFile);
    connect(m_video.get(), &VideoViewer::saveCopyRequested, this, &FilesPart::saveVideoCopy);
}

// The photo page first, then the intents in the files' fixed order.
void FilesPart::connectArrivalIntents() {
    FileTransfers &files = m_context.files();
    connect(&files, &FileTransfers::arrived, this,
            [this](qint64 fileId, const QString &path) { m_photo->onFileArrived(fileId, path); });
    // The path is checked again; if the file vanished before this point, the viewer simply does
    // not open.
    connect(&files, &FileTransfers::videoViewerDue, this, [this](qint64 fileId, const QString &path, QSize hint) {
        if (files::isUsableFile(path)) m_video->openVideoViewer(fileId, path, hint.width(), hint.height());
    });
    connect(&files, &FileTransfers::copyToDownloadsDue, this, &FilesPart::copyArrivedToDownloads);
    connect(&files, &FileTransfers::saveAsDue, this, &FilesPart::saveArrivedAs);
    // The id is not used: the toast needs only the path and the name.
    connect(&files, &FileTransfers::notifyDue, this, [this](qint64, const QString &path, const QString &name) {
        m_taps->postFileDownloadedNotification(path, name);
    });
}

// Runs for a row tap whose file had to be downloaded first. It does what FileTaps::onFileTapped
// does for a file that is already local, including cancelling a pending toast so only one is
// shown.
void FilesPart::copyArrivedToDownloads(qint64 fileId, const QString &path, const QString &name) {
    const QString copy = files::copyFileToSharedDownloads(fileId, path, name);
    if (copy.isEmpty()) {
        m_context.appendLog(QStringLiteral("ui: file download save failed file_id=%1").arg(fileId));
        return;
    }
    m_context.files().cancelNotifyOnArrival(fileId);
    m_context.files().rememberSharedCopy(fileId, copy);
    m_context.appendLog(QStringLiteral("ui: file downloaded: %1").arg(copy));
    m_taps->postFileDownloadedNotification(copy, name);
}

// The path actually written is what gets remembered and announced.
void FilesPart::saveArrivedAs(qint64 fileId, const QString &path, const QString &destination) {
    const QString written = files::copyFileToPath(path, destination);
    if (written.isEmpty()) {
        m_context.appendLog(QStringLiteral("ui: save_as failed file_id=%1 dest=%2").arg(fileId).arg(destination));
        m_context.showToast(QStringLiteral("Save failed"));
        return;
    }
    m_context.files().cancelNotifyOnArrival(fileId);
    m_context.files().rememberSharedCopy(fileId, written);
    m_context.appendLog(QStringLiteral("ui: save_as ok file_id=%1 path=%2").arg(fileId).arg(written));
    // With an empty name, the toast shows the written file's own name.
    m_taps->postFileDownloadedNotification(written, QString());
}

// With an empty name, the file name of the copy is left to copyFileToSharedDownloads.
void FilesPart::saveVideoCopy(qint64 fileId, const QString &path) {
    const QString copy = files::copyFileToSharedDownloads(fileId, path, QString());
    if (copy.isEmpty()) {
        m_context.appendLog(QStringLiteral("video: save failed file_id=%1").arg(fileId));
        m_context.showToast(QStringLiteral("Save failed"));
        return;
    }
    m_context.files().rememberSharedCopy(fileId, copy);
    m_context.appendLog(QStringLiteral("video: saved: %1").arg(copy));
    m_taps->postFileDownloadedNotification(copy, QString());
}

void FilesPart::resetCacheState() {
    // Media paths are forgotten before the signal, so listeners that look up files find none of
    // the old paths.
    m_context.files().forgetMediaPaths();
    emit downloadedFilesCleared();
}

// These handlers pass the call on unchanged.
void FilesPart::onFileTapped(QString path, qint64 fileId, QString name) { m_taps->onFileTapped(path, fileId, name); }

void FilesPart::onFileIconTapped(QString path, qint64 fileId, QString name) {
    m_taps->onFileIconTapped(path, fileId, name);
}

void FilesPart::onMediaViewerRequested(QString path, qint64 fileId, int w, int h) {
    m_photo->onMediaViewerRequested(path, fileId, w, h);
}

void FilesPart::onVideoTapped(QString path, qint64 fileId, int w, int h) { m_video->onVideoTapped(path, fileId, w, h); }

void FilesPart::startSaveAs(const QVariantMap &row) { m_saveAs->start(row); }

void FilesPart::startAttach(qint64 chatId, qint64 replyToMessageId) { m_attach->start(chatId, replyToMessageId); }
