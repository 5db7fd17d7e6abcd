#pragma once
// The files part: the file the user waits for and its progress, what happens when a file
// arrives (the arrival intents, in their fixed order), taps on files (keep a copy, open), Save
// as, attaching a file to the open chat, the files cache page and the photo and video pages.
// The download queues and the rows' paths stay with the message history, which owns the rows;
// this part asks it to queue and runs after its "file" handling.
#include "files/file_intents.h"
#include "ui_kit/look.h"
#include "ui_kit/lru_cache.h"
#include "ui_kit/part_context.h"
#include "viewers/viewer_host.h"

#include <QElapsedTimer>
#include <QHash>
#include <bb/cascades/container.h>

#include <bb/cascades/pickers/FilePicker.h>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class ConversationController;
class FilesCachePage;
class PhotoViewer;
class VideoViewer;

namespace bb::cascades::pickers {
class FilePicker;
}
namespace bb::system {
class InvokeManager;
}

class FilesPart : public QObject, private ViewerHost {
    Q_OBJECT
public:
    struct Shared {
        LruCache<qint64, QString> &mediaPathCache;
        LruCache<qint64, QString> &sharedPathCache;
        // The backend's files folder (empty until the backend link set it).
        std::function<QString()> filesDir;
        // The screen shown now, and showing one screen (every other hidden).
        std::function<bb::cascades::Container *()> visibleScreen;
        std::function<void()> showMainScreen;
    };

    // Steps of the arrival that the voice and video-note playback fill in.
    struct PlaybackSteps {
        std::function<qint64()> voicePendingFileId;
        std::function<void(qint64 fileId, const QString &path)> startVoicePlayback;
        std::function<void(qint64 messageId, qint64 fileId, const QString &path)> startVideoNotePlayback;
        std::function<void()> stopVoicePlayback;
        std::function<void()> stopInlinePlayback;
    };

    // A tap on a file requested this long ago without its "file" event asks for it again.
    static constexpr qint64 kRequestRetryMs = 30000;

    FilesPart(PartContext &host, Look &look, ConversationController &conversation, Shared shared);
    ~FilesPart() override;

    PlaybackSteps playback;
    FileArrivalIntents intents;
    // When each media file was last asked for by a user's action (ms of the part's clock).
    QHash<qint64, qint64> userRequestedAtMs;
    // The part's clock; tests move it.
    std::function<qint64()> nowMs;

    PhotoViewer &photoViewer() { return *m_photo; }
    VideoViewer &videoViewer() { return *m_video; }
    FilesCachePage &filesCachePage() { return *m_cache; }

    // Download state.
    qint64 filePendingFileId() const override;
    void setFilePendingFileId(qint64 fileId) override;
    void touchMessageRowsForMediaFileId(qint64 fileId);
    void handleFileProgressEvent(const QVariantMap &event);
    void handleFileEvent(const QVariantMap &event);
    void setFileSharedPathForFile(qint64 fileId, const QString &path);
    // Forgets every intent, the pending file and the media queue (low memory, cache cleared).
    void clearIntents();

    // Taps and opening.
    QString resolveLocalPathForFileId(qint64 fileId, const QString &hint);
    void invokeOpenFile(const QString &path) override;
    void postFileDownloadedNotification(const QString &path, const QString &name) override;

    // Save as.
    void startSaveAsForMessage(qint64 messageId);
    bb::cascades::pickers::FilePicker *saveAsPicker() const { return m_saveAsPicker; }
    // Attach.
    void onAttach();
    bb::cascades::pickers::FilePicker *attachPicker() const { return m_attachPicker; }

public slots:
    void onFileTapped(QString path, qint64 fileId, QString name);
    void onFileIconTapped(QString path, qint64 fileId, QString name);
    void onMediaViewerRequested(QString path, qint64 fileId, int w, int h);
    void onVideoTapped(QString path, qint64 fileId, int w, int h);
    void onSaveAsFileSelected(const QStringList &selected);
    void cleanupSaveAsPicker();
    void onAttachFileSelected(const QStringList &selected);
    void onAttachCanceled();
    void dropAttachPicker();

private:
    // ViewerHost.
    void appendLog(const QString &text) override { m_host.appendLog(text); }
    void showToast(const QString &text) override { m_host.showToast(text); }
    bb::cascades::Container *visibleScreen() const override;
    void showViewerScreen(bb::cascades::Container *screen) override { m_host.showOnlyScreen(screen); }
    void showMainScreen() override;
    void requestMediaFile(qint64 fileId) override;
    QString copyToSharedDownloads(qint64 fileId, const QString &path) override;
    void rememberSharedCopy(qint64 fileId, const QString &path) override;
    QString cachedMediaPath(qint64 fileId) override;
    void stopVoicePlayback() override;
    void stopInlinePlayback() override;

    void runArrivalIntents(qint64 fileId, const QString &path);
    QString usableCacheEntry(LruCache<qint64, QString> &cache, qint64 fileId, bool dropStale);
    void resetCacheState();

    PartContext &m_host;
    ConversationController &m_conversation;
    Shared m_shared;
    std::unique_ptr<PhotoViewer> m_photo;
    std::unique_ptr<VideoViewer> m_video;
    std::unique_ptr<FilesCachePage> m_cache;
    bb::system::InvokeManager *m_invoke = nullptr;
    QPointer<bb::cascades::pickers::FilePicker> m_saveAsPicker;
    QPointer<bb::cascades::pickers::FilePicker> m_attachPicker;
    // The chat and reply target of the moment the attach picker opened.
    qint64 m_attachChatId = 0;
    qint64 m_attachReplyTo = 0;
    QElapsedTimer m_clock;
};
