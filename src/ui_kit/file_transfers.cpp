/*
 * Tracks avatar and media downloads for the interface. Requests pass through two DownloadQueues,
 * whose due signals send the backend's Download lines. File, FileProgress and FileFailed events
 * then free each id, remember its path and run the actions that were waiting for it. Login resets,
 * AuthState and low-memory notices hold, requeue or drop these queues, and Ready releases them.
 * The pending file is the one whose progress is reported.
 */
#include "ui_kit/file_transfers.h"

#include "ui_kit/data_file.h"

#include "event_link/command_lines.h"
#include "event_link/event_fields.h"
#include "ui_kit/avatar_images.h"
#include "ui_kit/part_context.h"
#include "ui_kit/value_maps.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// An empty path is refused before the filesystem is touched, and a directory or a missing path
// counts as no file.
bool isRegularFile(const QString &path) {
    if (path.isEmpty()) return false;
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

}  // namespace

FileTransfers::FileTransfers(PartContext &context, Clock clock, QObject *parent)
    : QObject(parent),
      m_context(context),
      m_clock(std::move(clock)),
      m_avatarIndex(dataFile(context.dataDir(), corvid::data_folder::kAvatarCacheDir)) {
    m_elapsed.start();
    // The default clock counts milliseconds since this object was built. m_elapsed is started just
    // above it, before any call can reach it.
    if (!m_clock) m_clock = [this] { return m_elapsed.elapsed(); };
    // These capacities are set for the three path maps that remember paths: avatars, media and
    // shared copies.
    m_avatarPaths.capacity = 512;
    m_mediaPaths.capacity = 2048;
    m_sharedCopies.capacity = 2048;
    // The queues decide when a file's turn comes, and the send methods below decide which command
    // line goes out.
    connect(&m_avatarQueue, &DownloadQueue::due, this, &FileTransfers::sendAvatarRequest);
    connect(&m_mediaQueue, &DownloadQueue::due, this, &FileTransfers::sendMediaRequest);

    context.registerEventHandler(corvid::Event::File, [this](const QVariantMap &event) { handleFile(event); });
    context.registerEventHandler(corvid::Event::FileProgress,
                                 [this](const QVariantMap &event) { handleFileProgress(event); });
    context.registerEventHandler(corvid::Event::FileFailed,
                                 [this](const QVariantMap &event) { handleFileFailed(event); });
    context.registerEventHandler(corvid::Event::AuthState,
                                 [this](const QVariantMap &event) { resumeWhenReady(event); });
    // Clearing history drops the copy, save and notice intents and the user request times, but
    // keeps the queues and the video intents.
    context.registerEventHandler(corvid::Event::HistoryClear, [this](const QVariantMap &) {
        forgetCopyIntents();
        m_userRequestedAtMs.clear();
    });
    context.registerLoginResetHandler([this](bool realLogout) { forgetLogin(realLogout); });
    context.registerLowMemoryHandler([this] { dropQueuesAndIntents(); });
}

FileTransfers::~FileTransfers() = default;

// -- Pictures.

QString FileTransfers::avatarPath(qint64 fileId) {
    if (fileId < 1) return QString();
    // Memory is checked before the index. Only paths that were found are remembered, so an id that
    // misses is looked up in the index again on its next call.
    if (m_avatarPaths.contains(fileId)) return m_avatarPaths.value(fileId);
    const QString indexed = m_avatarIndex.roundedPathFor(fileId);
    if (!indexed.isEmpty()) m_avatarPaths.insert(fileId, indexed);
    return indexed;
}

QString FileTransfers::wantAvatar(qint64 fileId) {
    if (fileId < 1) return QString();
    // Marking the id as an avatar makes handleFile treat its arrival as a picture to round rather
    // than as media.
    m_avatarIds.insert(fileId);
    const QString known = avatarPath(fileId);
    // Only unknown avatars are queued; an id that is already queued is refused by enqueue.
    if (known.isEmpty()) m_avatarQueue.enqueue(fileId, false);
    return known;
}

void FileTransfers::sendAvatarRequest(qint64 fileId) {
    m_context.appendLog(QStringLiteral("ui: download avatar file_id=%1").arg(fileId));
    m_context.sendLine(corvid::commandLine(corvid::Command::Download, {fileId}));
}

// -- Media.

QString FileTransfers::mediaPath(qint64 fileId) {
    // Only the remembered path is returned here; existingMediaPath also checks that the file is
    // still on disk.
    if (fileId < 1 || !m_mediaPaths.contains(fileId)) return QString();
    return m_mediaPaths.value(fileId);
}

QString FileTransfers::existingMediaPath(qint64 fileId) {
    const QString path = mediaPath(fileId);
    // A remembered path whose file is gone is removed from memory, so the caller receives an empty
    // path.
    if (path.isEmpty() || isRegularFile(path)) return path;
    m_mediaPaths.remove(fileId);
    return QString();
}

QString FileTransfers::wantMedia(qint64 fileId, bool urgent) {
    if (fileId < 1) return QString();
    // A file removed since it arrived (the cache cleaned by the system or by hand) is fetched
    // again rather than handed out as a path to nothing.
    const QString known = existingMediaPath(fileId);
    if (known.isEmpty()) m_mediaQueue.enqueue(fileId, urgent);
    return known;
}

void FileTransfers::requestForUser(qint64 fileId) {
    if (fileId < 1) return;
    const qint64 now = m_clock();
    const auto at = m_userRequestedAtMs.constFind(fileId);
    // A request is resent only when it has already gone out (queued but no longer waiting) and the
    // user's recorded ask is older than kRequestRetryMs. Forgetting the id lets the enqueue below
    // accept it again.
    const bool sentLongAgo = m_mediaQueue.isQueued(fileId) && !m_mediaQueue.waiting().contains(fileId) &&
                             at != m_userRequestedAtMs.constEnd() && now - *at > kRequestRetryMs;
    if (sentLongAgo) {
        m_context.appendLog(QStringLiteral("ui: download again file_id=%1").arg(fileId));
        m_mediaQueue.forget(fileId);
    }
    // A file a row queued before the tap is now waited for by the user too: its failure is
    // told and its request survives what drops a row's.
    if (!m_mediaQueue.isQueued(fileId) || !m_userRequestedAtMs.contains(fileId))
        m_userRequestedAtMs.insert(fileId, now);
    m_mediaQueue.enqueue(fileId, false);
}

bool FileTransfers::dropWaitingMedia(qint64 fileId) {
    // Files the user asked for are never dropped when a row lets go of them.
    if (m_userRequestedAtMs.contains(fileId)) return false;
    return m_mediaQueue.dropWaiting(fileId);
}

void FileTransfers::sendMediaRequest(qint64 fileId) {
    m_context.appendLog(QStringLiteral("ui: download media file_id=%1").arg(fileId));
    // The file the user waits for reports its progress.
    const corvid::Command command = fileId == m_pendingFileId ? corvid::Command::DownloadP : corvid::Command::Download;
    m_context.sendLine(corvid::commandLine(command, {fileId}));
}

void FileTransfers::dropQueuedMedia() { m_mediaQueue.clear(); }

void FileTransfers::forgetMediaPaths() {
    // Clearing the queue frees the sent ids too. A file that still arrives later only has its path
    // remembered and announced.
    m_mediaPaths.clear();
    m_mediaQueue.clear();
    forgetIntents();
    // The pending file is reset as well, which emits pendingFileChanged when one was set.
    setPendingFileId(0);
}

void FileTransfers::repackRememberedPaths() {
    // A deep copy: the remembered path is usually the last holder of the event's string.
    const auto fresh = [](const QString &path) { return QString(path.constData(), path.size()); };
    m_avatarPaths.repack(fresh);
    m_mediaPaths.repack(fresh);
    m_sharedCopies.repack(fresh);
    QSet<qint64> avatarIds;
    avatarIds.reserve(m_avatarIds.size());
    // The avatar id set is rebuilt at its current size and swapped in.
    for (const qint64 id : qAsConst(m_avatarIds)) avatarIds.insert(id);
    m_avatarIds.swap(avatarIds);
}

// -- Shared copies.

QString FileTransfers::knownSharedCopy(qint64 fileId) const {
    return m_sharedCopies.contains(fileId) ? m_sharedCopies.value(fileId) : QString();
}

QString FileTransfers::sharedCopy(qint64 fileId) {
    const QString path = knownSharedCopy(fileId);
    if (path.isEmpty()) return path;
    // A remembered copy that is no longer a regular file is forgotten, so later calls return
    // empty.
    if (isRegularFile(path)) return path;
    m_sharedCopies.remove(fileId);
    return QString();
}

void FileTransfers::rememberSharedCopy(qint64 fileId, const QString &path) {
    if (fileId < 1 || path.isEmpty()) return;
    m_sharedCopies.insert(fileId, path);
    // Empty paths and ids below 1 are ignored above, so no signal is emitted for them.
    emit sharedCopyChanged(fileId, path);
}

// -- The pending file.

void FileTransfers::setPendingFileId(qint64 fileId) {
    // A negative id clamps to 0, which means no pending file. Setting the same id again returns
    // early, so the progress counts are kept; a change resets them to 0.
    if (fileId < 0) fileId = 0;
    const qint64 previous = m_pendingFileId;
    if (previous == fileId) return;
    m_pendingFileId = fileId;
    m_pendingDownloaded = 0;
    m_pendingTotal = 0;
    emit pendingFileChanged(previous, fileId);
}

void FileTransfers::handleFileProgress(const QVariantMap &event) {
    const qint64 fileId = corvid::eventInt64(event, corvid::EventMember::Id);
    // Progress events for any file other than the pending one are ignored.
    if (fileId < 1 || fileId != m_pendingFileId) return;
    m_pendingDownloaded = corvid::eventInt64(event, corvid::EventMember::Downloaded);
    m_pendingTotal = corvid::eventInt64(event, corvid::EventMember::Total);
    emit progress(fileId, m_pendingDownloaded, m_pendingTotal);
}

// -- Intents.

void FileTransfers::playVideoNoteOnArrival(qint64 fileId, qint64 messageId) {
    // Inserting replaces an earlier entry, so the last message given for a video wins. The viewer
    // intent below does the opposite and keeps the first size.
    if (fileId >= 1) m_videoNoteOnArrival.insert(fileId, messageId);
}

void FileTransfers::openVideoOnArrival(qint64 fileId, QSize sizeHint) {
    // The first size asked for stays: a later tap on the same video brings no better one.
    if (fileId >= 1 && !m_videoViewerOnArrival.contains(fileId)) m_videoViewerOnArrival.insert(fileId, sizeHint);
}

void FileTransfers::copyToDownloadsOnArrival(qint64 fileId, const QString &name) {
    // Here too a later call replaces the name that was stored earlier.
    if (fileId >= 1) m_downloadsCopyOnArrival.insert(fileId, name);
}

void FileTransfers::saveAsOnArrival(qint64 fileId, const QString &destination) {
    if (fileId >= 1) m_saveAsOnArrival.insert(fileId, destination);
}

void FileTransfers::notifyOnArrival(qint64 fileId, const QString &displayName) {
    if (fileId >= 1) m_notifyOnArrival.insert(fileId, displayName);
}

void FileTransfers::cancelNotifyOnArrival(qint64 fileId) { m_notifyOnArrival.remove(fileId); }

// Each flag reports whether an action is still waiting for the file; none of the maps is changed.
FileTransfers::Intents FileTransfers::intentsFor(qint64 fileId) const {
    Intents intents;
    intents.videoNote = m_videoNoteOnArrival.contains(fileId);
    intents.videoViewer = m_videoViewerOnArrival.contains(fileId);
    intents.copyToDownloads = m_downloadsCopyOnArrival.contains(fileId);
    intents.saveAs = m_saveAsOnArrival.contains(fileId);
    intents.notify = m_notifyOnArrival.contains(fileId);
    return intents;
}

bool FileTransfers::hasIntents() const {
    return !m_videoNoteOnArrival.isEmpty() || !m_videoViewerOnArrival.isEmpty() ||
           !m_downloadsCopyOnArrival.isEmpty() || !m_saveAsOnArrival.isEmpty() || !m_notifyOnArrival.isEmpty();
}

void FileTransfers::forgetIntents() {
    // Unlike forgetCopyIntents, this also clears the video intents and the user request times.
    m_videoNoteOnArrival.clear();
    m_videoViewerOnArrival.clear();
    forgetCopyIntents();
    m_userRequestedAtMs.clear();
}

void FileTransfers::forgetCopyIntents() {
    m_downloadsCopyOnArrival.clear();
    m_saveAsOnArrival.clear();
    m_notifyOnArrival.clear();
}

// -- Arrival.

void FileTransfers::handleFile(const QVariantMap &event) {
    const qint64 fileId = corvid::eventInt64(event, corvid::EventMember::Id);
    const QString path = corvid::eventText(event, corvid::EventMember::Path);
    if (fileId < 1) return;
    // An empty path still frees the id: the file may be asked for again.
    m_avatarQueue.forget(fileId);
    m_mediaQueue.forget(fileId);
    m_userRequestedAtMs.remove(fileId);
    if (path.isEmpty()) return;

    // Arrivals of avatars return early, so no media intent or pending reset runs for them.
    if (m_avatarIds.contains(fileId)) {
        const QString cacheDir = dataFile(m_context.dataDir(), corvid::data_folder::kAvatarCacheDir);
        QString rounded = ensure_rounded_avatar_png_in(cacheDir, fileId, path);
        // If the rounded copy cannot be made, the original path is used, and the index records
        // only a rounded copy that differs from it.
        if (rounded.isEmpty()) rounded = path;
        if (rounded != path) m_avatarIndex.remember(fileId, path, rounded);
        m_avatarPaths.insert(fileId, rounded);
        emit avatarArrived(fileId, rounded);
        return;
    }
    m_mediaPaths.insert(fileId, path);
    emit arrived(fileId, path);
    // Intents run after arrived is emitted. The pending id is cleared only after that, so the
    // pending file is still set while the intents run.
    runIntents(fileId, path);
    if (fileId == m_pendingFileId) setPendingFileId(0);
}

void FileTransfers::runIntents(qint64 fileId, const QString &path) {
    // Each take removes its entry, so every intent runs once. The order is video note, viewer,
    // copy, save, then notice.
    if (m_videoNoteOnArrival.contains(fileId)) emit videoNoteDue(m_videoNoteOnArrival.take(fileId), fileId, path);
    if (m_videoViewerOnArrival.contains(fileId)) emit videoViewerDue(fileId, path, m_videoViewerOnArrival.take(fileId));
    if (m_downloadsCopyOnArrival.contains(fileId))
        emit copyToDownloadsDue(fileId, path, m_downloadsCopyOnArrival.take(fileId));
    if (m_saveAsOnArrival.contains(fileId)) emit saveAsDue(fileId, path, m_saveAsOnArrival.take(fileId));
    // A copy made above took the notice's place.
    if (m_notifyOnArrival.contains(fileId)) emit notifyDue(fileId, path, m_notifyOnArrival.take(fileId));
}

// -- Downloads that end without their file.

void FileTransfers::forgetIntentsFor(qint64 fileId) {
    m_videoNoteOnArrival.remove(fileId);
    m_videoViewerOnArrival.remove(fileId);
    m_downloadsCopyOnArrival.remove(fileId);
    m_saveAsOnArrival.remove(fileId);
    m_notifyOnArrival.remove(fileId);
}

void FileTransfers::handleFileFailed(const QVariantMap &event) {
    const qint64 fileId = corvid::eventInt64(event, corvid::EventMember::Id);
    if (fileId < 1) return;
    // Freed: the next ask goes out again. Nothing asks on its own.
    m_avatarQueue.forget(fileId);
    m_mediaQueue.forget(fileId);
    // This must be worked out before the request time and the intents are erased below, because it
    // reads both of them.
    const bool userWaits =
        fileId == m_pendingFileId || intentsFor(fileId).any() || m_userRequestedAtMs.contains(fileId);
    m_userRequestedAtMs.remove(fileId);
    m_context.appendLog(QStringLiteral("ui: download failed file_id=%1 code=%2 message=%3")
                            .arg(fileId)
                            .arg(corvid::eventInt64(event, corvid::EventMember::Code))
                            .arg(corvid::eventText(event, corvid::EventMember::Message)));
    forgetIntentsFor(fileId);
    if (fileId == m_pendingFileId) setPendingFileId(0);
    // failed is emitted for every failure, whether or not a user is waiting.
    emit failed(fileId);
    // A picture or a thumbnail fails quietly; a screen that shows it again asks again.
    if (userWaits) m_context.showToast(QStringLiteral("Download failed"));
}

// -- Resets.

void FileTransfers::dropQueuesAndIntents() {
    // The waiting ids are copied before clear empties the queue. Only files that were never sent
    // are reported; sent ones are simply forgotten.
    const QList<qint64> unsent = m_mediaQueue.waiting();
    m_avatarQueue.clear();
    m_mediaQueue.clear();
    m_videoNoteOnArrival.clear();
    m_videoViewerOnArrival.clear();
    forgetCopyIntents();
    // User request times stay, so resumeWhenReady can ask for those files again once the media
    // queue is held and then released.
    setPendingFileId(0);
    if (!unsent.isEmpty()) emit unsentMediaDropped(unsent);
}

void FileTransfers::forgetLogin(bool realLogout) {
    if (!realLogout) {
        // The backend restarted: the lines the old one took are lost, so they wait again
        // with everything still queued, and the user's copies and notices stay. The viewers
        // and video messages that were to open closed with their screens.
        m_avatarQueue.requeueSent();
        m_mediaQueue.requeueSent();
        m_videoNoteOnArrival.clear();
        m_videoViewerOnArrival.clear();
    } else {
        // A logout drops the queues and intents, and then every remembered path and avatar id.
        dropQueuesAndIntents();
        m_userRequestedAtMs.clear();
        // Another account may log in next: its file ids name other files.
        m_avatarIds.clear();
        m_avatarPaths.clear();
        m_avatarIndex.clear();
        m_mediaPaths.clear();
        m_sharedCopies.clear();
    }
    // A backend that is not Ready refuses downloads: nothing goes out until it is.
    m_avatarQueue.hold();
    m_mediaQueue.hold();
}

// This does the same as a backend restart in forgetLogin, except that the video intents are kept.
void FileTransfers::holdForRestartedBackend() {
    m_avatarQueue.requeueSent();
    m_mediaQueue.requeueSent();
    m_avatarQueue.hold();
    m_mediaQueue.hold();
}

void FileTransfers::resumeWhenReady(const QVariantMap &authState) {
    // Every state other than Ready leaves the queues held.
    if (corvid::eventText(authState, corvid::EventMember::State) != QLatin1String("Ready")) return;
    // A held media queue means a reset happened, so the files the user still waits for are rebuilt
    // from the request times, the copy, save and notice intents, and the pending file.
    if (m_mediaQueue.isHeld()) {
        // The screens that closed with the lost login emptied the media queue; the files the
        // user waits for are asked for again.
        QSet<qint64> waited(m_userRequestedAtMs.keyBegin(), m_userRequestedAtMs.keyEnd());
        for (const qint64 id : m_downloadsCopyOnArrival.keys()) waited.insert(id);
        for (const qint64 id : m_saveAsOnArrival.keys()) waited.insert(id);
        for (const qint64 id : m_notifyOnArrival.keys()) waited.insert(id);
        if (m_pendingFileId >= 1) waited.insert(m_pendingFileId);
        QList<qint64> ids = waited.values();
        std::sort(ids.begin(), ids.end());
        // Ids are queued in ascending order, skipping those whose path is already known. Only the
        // pending file goes to the front, and ids that are already queued are refused by enqueue.
        for (const qint64 id : qAsConst(ids))
            if (mediaPath(id).isEmpty()) m_mediaQueue.enqueue(id, id == m_pendingFileId);
    }
    // Each release starts its timer only when ids are waiting.
    m_avatarQueue.release();
    m_mediaQueue.release();
}
