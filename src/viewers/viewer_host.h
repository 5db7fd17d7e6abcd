#pragma once
// What the photo and video pages ask of the part that owns them: the screens to come back to,
// the download queue, the opener, the copies and the players of other parts.
#include <QString>

namespace bb::cascades {
class Container;
}

class ViewerHost {
public:
    virtual void appendLog(const QString &text) = 0;
    virtual void showToast(const QString &text) = 0;
    // The screen shown before the viewer opened (null: none), and showing one again.
    virtual bb::cascades::Container *visibleScreen() const = 0;
    virtual void showViewerScreen(bb::cascades::Container *viewer) = 0;
    // Closed with nothing remembered: the login page, the chat list or the open chat.
    virtual void showMainScreen() = 0;
    // A media file the page waits for: remembered as requested and queued.
    virtual void requestMediaFile(qint64 fileId) = 0;
    // The file the user waits for (its progress is shown, it is fetched with "downloadp").
    virtual qint64 filePendingFileId() const = 0;
    virtual void setFilePendingFileId(qint64 fileId) = 0;
    // The platform's open action for a file no page of ours can show.
    virtual void invokeOpenFile(const QString &path) = 0;
    // Copy into the product downloads folder; empty on failure.
    virtual QString copyToSharedDownloads(qint64 fileId, const QString &path) = 0;
    virtual void rememberSharedCopy(qint64 fileId, const QString &path) = 0;
    virtual void postFileDownloadedNotification(const QString &path, const QString &name) = 0;
    virtual QString cachedMediaPath(qint64 fileId) = 0;
    // Other players stop while a viewer shows something: both viewers stop inline video-note
    // playback, the video page stops voice playback first.
    virtual void stopVoicePlayback() = 0;
    virtual void stopInlinePlayback() = 0;

protected:
    ~ViewerHost() = default;
};
