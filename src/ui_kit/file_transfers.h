#pragma once
// The one owner of files on their way and of the files already here. Every screen that shows
// a picture or a file asks here and learns of arrivals through this object's signals; no
// screen keeps a queue, a wanted list or a path table of its own.
//
// - Downloads go out through two queues, one line per 400 ms each: chat and sender pictures
//   ("download", logged "ui: download avatar") and media ("download", or "downloadp" for the
//   file the user waits for, logged "ui: download media"). An id is queued once until it
//   arrives or its queue is emptied; asking again after that queues it again, so a screen
//   that still shows a missing file gets it whatever emptied the queue.
// - The "file" event is handled here once, before any screen hears of it: the id leaves the
//   queues, a picture asked for as an avatar gets its rounded copy (kept in "avatar-cache"
//   and indexed across runs), a media file's path is remembered, and then the signals go out
//   in a fixed order: avatarArrived or arrived, then the arrival intents one by one (a video
//   message to play, a video to open, a copy to make, a Save as, a "downloaded" notice), and
//   last the end of the wait for the pending file.
// - The pending file is the one whose download progress the message list shows.
// - A download the backend reports failed ("file_failed") frees its id; a file the user
//   asked for ends its wait (the pending file and its intents go, "Download failed"), and
//   nothing asks for it again until someone does. A tap counts as the user's even when a row
//   had queued the file already.
// - A lost login that is not a logout (the backend restarted) keeps what is queued and what
//   the user waits for: the lines the old backend took wait again, and everything goes out
//   once the backend is Ready. Only a logout forgets the account's files.
//
// Everything runs on the interface thread.
#include "ui_kit/avatar_index.h"
#include "ui_kit/download_queue.h"
#include "ui_kit/lru_cache.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <functional>

class PartContext;

class FileTransfers : public QObject {
    Q_OBJECT
public:
    // A request a user made that went out this long ago without its file is made again.
    static constexpr qint64 kRequestRetryMs = 30000;
    using Clock = std::function<qint64()>;

    // Registers for "file" and the login, low-memory events with the context, and sends its
    // download lines through it. The clock (ms) defaults to a monotonic one.
    explicit FileTransfers(PartContext &context, Clock clock = {}, QObject *parent = nullptr);
    ~FileTransfers() override;

    // -- Pictures: chat rows, senders, the own account and the user information screen.
    // The rounded picture when it is here (made this run or indexed from an earlier one);
    // otherwise "" and the file is queued once.
    QString wantAvatar(qint64 fileId);
    // The rounded picture when it is here; never queues.
    QString avatarPath(qint64 fileId);
    // A screen shows these pictures now: those still waiting are asked for first, in this
    // order; the rest keep theirs behind them.
    void preferAvatars(const QList<qint64> &fileIds) { m_avatarQueue.moveToFront(fileIds); }

    // -- Media: photos, thumbnails, videos, voice and video messages, documents.
    // The local path when known; otherwise "" and the file is queued (at the front when
    // urgent) unless already queued.
    QString wantMedia(qint64 fileId, bool urgent = false);
    // The local path when known (the most recently used first in the table); never queues.
    QString mediaPath(qint64 fileId);
    // The local path when known and the file is still there; a path whose file went away is
    // forgotten.
    QString existingMediaPath(qint64 fileId);
    // A user asked for the file (a tap): queued like wantMedia, and asked for again when a
    // request sent more than kRequestRetryMs ago never brought the file.
    void requestForUser(qint64 fileId);
    // Empties the media queue (another chat opens: its files are no longer waited for).
    void dropQueuedMedia();
    // A new backend is starting while the user stays logged in and on the same screens: what
    // the old one took is asked again, nothing goes out until the new one is Ready.
    void holdForRestartedBackend();
    // Whether the file waits in the media queue or was asked for and has not arrived.
    bool isMediaQueued(qint64 fileId) const { return m_mediaQueue.isQueued(fileId); }
    // A screen shows these files now: those still waiting in the media queue are asked for
    // first, in this order.
    void preferMedia(const QList<qint64> &fileIds) { m_mediaQueue.moveToFront(fileIds); }
    // A screen stopped showing a file it queued: the file leaves the media queue unless it was
    // asked for already or a user waits for it. Returns whether it left.
    bool dropWaitingMedia(qint64 fileId);
    // Forgets every known media path and what was to happen on arrival (the files cache was
    // emptied).
    void forgetMediaPaths();
    // Moves the remembered paths into new allocations; see LruCache::repack.
    void repackRememberedPaths();

    // -- Copies in the shared downloads folder (a tap on a file row, Save as).
    // The copy when one was made and still exists; a copy that went away is forgotten.
    QString sharedCopy(qint64 fileId);
    // The copy when one was made, without checking it.
    QString knownSharedCopy(qint64 fileId) const;
    void rememberSharedCopy(qint64 fileId, const QString &path);

    // -- The file the user waits for (0: none).
    qint64 pendingFileId() const { return m_pendingFileId; }
    void setPendingFileId(qint64 fileId);
    qint64 pendingDownloaded() const { return m_pendingDownloaded; }
    qint64 pendingTotal() const { return m_pendingTotal; }

    // -- What happens when a file arrives; each intent is used once.
    void playVideoNoteOnArrival(qint64 fileId, qint64 messageId);
    void openVideoOnArrival(qint64 fileId, QSize sizeHint);
    void copyToDownloadsOnArrival(qint64 fileId, const QString &name);
    void saveAsOnArrival(qint64 fileId, const QString &destination);
    void notifyOnArrival(qint64 fileId, const QString &displayName);
    // A copy was made another way: no "downloaded" notice for the file any more.
    void cancelNotifyOnArrival(qint64 fileId);
    // What waits for one file's arrival, and whether anything waits for any file.
    struct Intents {
        bool videoNote = false;
        bool videoViewer = false;
        bool copyToDownloads = false;
        bool saveAs = false;
        bool notify = false;
        bool any() const { return videoNote || videoViewer || copyToDownloads || saveAs || notify; }
    };
    Intents intentsFor(qint64 fileId) const;
    bool hasIntents() const;
    // Another chat opens: nothing waits for the files of the chat before.
    void forgetIntents();
    // "history_clear": the copies and notices go, the viewer and video-message intents stay.
    void forgetCopyIntents();

    // The "file" and "file_progress" events (registered with the context; tests call them).
    void handleFile(const QVariantMap &event);
    void handleFileProgress(const QVariantMap &event);
    void handleFileFailed(const QVariantMap &event);

    // The queues, for the benchmarks and tests that tick them.
    DownloadQueue &avatarQueue() { return m_avatarQueue; }
    DownloadQueue &mediaQueue() { return m_mediaQueue; }

signals:
    // A picture asked for with wantAvatar arrived; path is its rounded copy (or the file
    // itself when no copy could be made).
    void avatarArrived(qint64 fileId, const QString &path);
    // Any other file arrived at path.
    void arrived(qint64 fileId, const QString &path);
    // The arrival intents, in this order, after `arrived`.
    void videoNoteDue(qint64 messageId, qint64 fileId, const QString &path);
    void videoViewerDue(qint64 fileId, const QString &path, QSize sizeHint);
    void copyToDownloadsDue(qint64 fileId, const QString &path, const QString &name);
    void saveAsDue(qint64 fileId, const QString &path, const QString &destination);
    void notifyDue(qint64 fileId, const QString &path, const QString &displayName);
    // A copy in the shared downloads folder is now known for the file.
    void sharedCopyChanged(qint64 fileId, const QString &path);
    // The pending file changed (from previous to current; 0 for none).
    void pendingFileChanged(qint64 previous, qint64 current);
    // Progress of the pending file.
    void progress(qint64 fileId, qint64 downloaded, qint64 total);
    // The download of a file ended without it; whatever waited for it waits no more.
    void failed(qint64 fileId);
    // A low-memory warning emptied the media queue: these files were still waiting for their
    // request line, in queue order. A screen that still waits for one asks again.
    void unsentMediaDropped(const QList<qint64> &fileIds);

private:
    void sendAvatarRequest(qint64 fileId);
    void sendMediaRequest(qint64 fileId);
    void runIntents(qint64 fileId, const QString &path);
    void forgetLogin(bool realLogout);
    void resumeWhenReady(const QVariantMap &authState);
    void forgetIntentsFor(qint64 fileId);
    void dropQueuesAndIntents();

    PartContext &m_context;
    Clock m_clock;
    QElapsedTimer m_elapsed;
    DownloadQueue m_avatarQueue;
    DownloadQueue m_mediaQueue;
    AvatarIndex m_avatarIndex;
    // Ids asked for as pictures: they arrive as rounded copies.
    QSet<qint64> m_avatarIds;
    LruCache<qint64, QString> m_avatarPaths;
    LruCache<qint64, QString> m_mediaPaths;
    LruCache<qint64, QString> m_sharedCopies;
    // When each media file was last asked for by a user (ms of the clock).
    QHash<qint64, qint64> m_userRequestedAtMs;
    qint64 m_pendingFileId = 0;
    qint64 m_pendingDownloaded = 0;
    qint64 m_pendingTotal = 0;

    QHash<qint64, qint64> m_videoNoteOnArrival;  // file id -> message id
    QHash<qint64, QSize> m_videoViewerOnArrival;
    QHash<qint64, QString> m_downloadsCopyOnArrival;
    QHash<qint64, QString> m_saveAsOnArrival;
    QHash<qint64, QString> m_notifyOnArrival;
};
