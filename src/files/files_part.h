#pragma once
// The files part: taps on files (keep a copy, open), Save as, attaching a file to the open chat,
// the files cache page and the photo and video pages, and the arrival intents these record
// with the files (FileTransfers), which carries them out here when the file is due.
#include "ui_kit/look.h"
#include "ui_kit/part_context.h"
#include "viewers/viewer_host.h"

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
        // The backend's files folder (empty until the backend link set it).
        std::function<QString()> filesDir;
        // The screen shown now, and showing one screen (every other hidden).
        std::function<bb::cascades::Container *()> visibleScreen;
        std::function<void()> showMainScreen;
    };

    FilesPart(PartContext &host, Look &look, ConversationController &conversation, Shared shared);
    ~FilesPart() override;

    PhotoViewer &photoViewer() { return *m_photo; }
    VideoViewer &videoViewer() { return *m_video; }
    FilesCachePage &filesCachePage() { return *m_cache; }

    // The file the user waits for (the files' pending file).
    qint64 filePendingFileId() const override;
    void setFilePendingFileId(qint64 fileId) override;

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

signals:
    // A viewer opens over the chat: the other players stop (the video page stops voice
    // playback first, then the inline video message).
    void voicePlaybackMustStop();
    void videoNotePlaybackMustStop();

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

    // The arrival intents the files report due.
    void connectArrivalIntents();
    void copyArrivedToDownloads(qint64 fileId, const QString &path, const QString &name);
    void saveArrivedAs(qint64 fileId, const QString &path, const QString &destination);
    // A usable local file for the id: the known media path when the file is there.
    QString usableMediaPath(qint64 fileId);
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
};
