#pragma once
// The files part: taps on files (keep a copy, open), Save as, attaching a file to a chat, the
// files cache page and the photo and video pages, and the arrival intents these record with
// the files (FileTransfers), which carries them out here when the file is due. Each job is a
// class of its own; this owner creates them, connects them and is what the rest of the
// interface talks to.
#include "ui_kit/part_context.h"

#include <QObject>
#include <QVariantMap>

#include <memory>

class AttachPicker;
class FileTaps;
class FilesCachePage;
class PhotoViewer;
class SaveAsPicker;
class VideoViewer;

namespace bb::cascades::pickers {
class FilePicker;
}

class FilesPart : public QObject {
    Q_OBJECT
public:
    explicit FilesPart(PartContext &context);
    ~FilesPart() override;

    PhotoViewer &photoViewer() { return *m_photo; }
    VideoViewer &videoViewer() { return *m_video; }
    FilesCachePage &filesCachePage() { return *m_cache; }
    FileTaps &taps() { return *m_taps; }
    SaveAsPicker &saveAs() { return *m_saveAs; }
    AttachPicker &attach() { return *m_attach; }
    bb::cascades::pickers::FilePicker *saveAsPicker() const;
    bb::cascades::pickers::FilePicker *attachPicker() const;

signals:
    // A viewer opens over the chat: the other players stop (the video page stops voice
    // playback first, then the inline video message).
    void voicePlaybackMustStop();
    void videoNotePlaybackMustStop();
    // A usable file was picked to be sent into the chat, replying to the message (0: none), as
    // they were when the picker opened.
    void attachPicked(qint64 chatId, qint64 replyToMessageId, const QString &path);
    // The files cache was emptied: what the message list knew of downloaded files is stale.
    void downloadedFilesCleared();

public slots:
    // Taps on a message's or a shared list's file row, its icon, a photo and a video.
    void onFileTapped(QString path, qint64 fileId, QString name);
    void onFileIconTapped(QString path, qint64 fileId, QString name);
    void onMediaViewerRequested(QString path, qint64 fileId, int w, int h);
    void onVideoTapped(QString path, qint64 fileId, int w, int h);
    // "Save as" for a message row; the attach button of a chat.
    void startSaveAs(const QVariantMap &row);
    void startAttach(qint64 chatId, qint64 replyToMessageId);

private:
    // The arrival intents the files report due.
    void connectArrivalIntents();
    void connectViewers();
    void copyArrivedToDownloads(qint64 fileId, const QString &path, const QString &name);
    void saveArrivedAs(qint64 fileId, const QString &path, const QString &destination);
    // The video page's save icon: a copy in the product downloads folder.
    void saveVideoCopy(qint64 fileId, const QString &path);
    void resetCacheState();

    PartContext &m_context;
    std::unique_ptr<FileTaps> m_taps;
    std::unique_ptr<SaveAsPicker> m_saveAs;
    std::unique_ptr<AttachPicker> m_attach;
    std::unique_ptr<PhotoViewer> m_photo;
    std::unique_ptr<VideoViewer> m_video;
    std::unique_ptr<FilesCachePage> m_cache;
};
