// The files part's construction, the pending file and its progress, and the arrival of a file.
#include "files/files_part.h"

#include "conversation/conversation_controller.h"
#include "conversation/history/message_history.h"
#include "files/file_paths.h"
#include "files/files_cache_page.h"
#include "files/safe_copy.h"
#include "messages/message_item_provider.h"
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
    m_clock.start();
    nowMs = [this] { return m_clock.elapsed(); };
    m_photo = std::make_unique<PhotoViewer>(static_cast<ViewerHost &>(*this), look);
    m_video = std::make_unique<VideoViewer>(static_cast<ViewerHost &>(*this), look);
    m_cache = std::make_unique<FilesCachePage>(look);
    m_invoke = new bb::system::InvokeManager(this);

    connect(m_video.get(), &VideoViewer::videoDownloadWanted, this, [this](qint64 fileId, int w, int h) {
        intents.videoViewerOnArrival.insert(fileId);
        if (!intents.videoViewerSizeHints.contains(fileId)) intents.videoViewerSizeHints.insert(fileId, QSize(w, h));
    });
    connect(m_cache.get(), &FilesCachePage::clearRequested, this, [this] { resetCacheState(); });
    m_cache->filesDir = m_shared.filesDir;
    m_cache->log = [this](const QString &line) { m_host.appendLog(line); };

    if (MessageItemProvider *provider = m_conversation.messageItemProvider()) {
        connect(provider, &MessageItemProvider::fileTapped, this, &FilesPart::onFileTapped);
        connect(provider, &MessageItemProvider::fileIconTapped, this, &FilesPart::onFileIconTapped);
        connect(provider, &MessageItemProvider::mediaTapped, this, &FilesPart::onMediaViewerRequested);
        connect(provider, &MessageItemProvider::videoTapped, this, &FilesPart::onVideoTapped);
    }

    // After the history's handling, which frees the id in the queues and writes the rows' paths.
    m_host.registerEventHandler(corvid::Event::File, [this](const QVariantMap &event) { handleFileEvent(event); });
    m_host.registerEventHandler(corvid::Event::FileProgress,
                                [this](const QVariantMap &event) { handleFileProgressEvent(event); });
    m_host.registerEventHandler(corvid::Event::HistoryClear, [this](const QVariantMap &) {
        intents.clearCopies();
        userRequestedAtMs.clear();
    });
    m_host.registerLoginResetHandler([this](bool) {
        clearIntents();
        userRequestedAtMs.clear();
    });
    m_host.registerLowMemoryHandler([this] { clearIntents(); });
    // Opening a chat empties the media queue, the wanted files and the pending file itself.
    m_conversation.forgetFileIntents = [this] {
        intents.clear();
        userRequestedAtMs.clear();
    };
}

FilesPart::~FilesPart() { m_conversation.forgetFileIntents = nullptr; }

qint64 FilesPart::filePendingFileId() const {
    ListView *list = m_conversation.messagesList();
    return list ? list->property("file_pending_file_id").toLongLong() : m_conversation.history().mediaPriorityFileId;
}

void FilesPart::setFilePendingFileId(qint64 fileId) {
    const qint64 old = filePendingFileId();
    if (old == fileId) return;
    m_conversation.setFilePendingFileId(fileId);
    if (old >= 1) touchMessageRowsForMediaFileId(old);
    if (fileId >= 1) touchMessageRowsForMediaFileId(fileId);
}

void FilesPart::touchMessageRowsForMediaFileId(qint64 fileId) {
    ArrayDataModel *model = m_conversation.messagesModel();
    if (fileId < 1 || !model || model->size() == 0) return;
    const MessageHistory &history = m_conversation.history();
    const int n = model->size();
    int from, to;
    if (history.messagesAtEnd) {
        from = std::max(n - 80, 0);
        to = n - 1;
    } else if (history.firstVisibleMessageIndex >= 0) {
        from = std::max(history.firstVisibleMessageIndex - 10, 0);
        to = std::min(history.firstVisibleMessageIndex + 80, n - 1);
    } else {
        from = 0;
        to = std::min(n - 1, 80);
    }
    const auto scan = [&](int a, int b) {
        bool matched = false;
        for (int i = a; i <= b; ++i) {
            const QVariant row = model->value(i);
            if (rowInt(row.toMap(), rowkey::mediaFileId) != fileId) continue;
            model->replace(i, row);
            matched = true;
        }
        return matched;
    };
    if (!scan(from, to) && !history.messagesAtEnd && n > 80 && to < n - 80) scan(n - 80, n - 1);
}

void FilesPart::handleFileProgressEvent(const QVariantMap &event) {
    const qint64 fileId = eventInt64(event, rowkey::id);
    if (fileId < 1 || fileId != filePendingFileId()) return;
    ListView *list = m_conversation.messagesList();
    if (!list) return;
    list->setProperty("file_pending_downloaded", eventInt64(event, QStringLiteral("downloaded")));
    list->setProperty("file_pending_total", eventInt64(event, QStringLiteral("total")));
    touchMessageRowsForMediaFileId(fileId);
}

void FilesPart::setFileSharedPathForFile(qint64 fileId, const QString &path) {
    if (fileId < 1 || path.isEmpty()) return;
    const auto update = [&](QVariantMap &row) {
        if (rowInt(row, rowkey::mediaFileId) != fileId || rowText(row, QStringLiteral("file_shared_path")) == path)
            return false;
        row.insert(QStringLiteral("file_shared_path"), path);
        return true;
    };
    if (ArrayDataModel *model = m_conversation.messagesModel()) {
        for (int i = 0; i < model->size(); ++i) {
            QVariantMap row = model->value(i).toMap();
            if (update(row)) model->replace(i, row);
        }
    }
    QVariantList &buffer = m_conversation.history().historyPageBuffer;
    for (int i = 0; i < buffer.size(); ++i) {
        QVariantMap row = buffer.at(i).toMap();
        if (update(row)) buffer[i] = row;
    }
}

// The history has freed the id in the queues and written the avatar and media paths; the
// intents follow in their fixed order, then the wait for the pending file ends.
void FilesPart::handleFileEvent(const QVariantMap &event) {
    const qint64 fileId = eventInt64(event, rowkey::id);
    const QString path = eventText(event, QStringLiteral("path"));
    if (fileId < 1) return;
    userRequestedAtMs.remove(fileId);
    if (path.isEmpty()) return;
    runArrivalIntents(fileId, path);
    if (fileId == filePendingFileId()) setFilePendingFileId(0);
}

void FilesPart::runArrivalIntents(qint64 fileId, const QString &path) {
    const bool usable = files::isUsableFile(path);
    // 1. The photo page open for this file.
    m_photo->onFileArrived(fileId, path);
    // 2. The voice message the user waits to hear.
    if (usable && playback.voicePendingFileId && playback.voicePendingFileId() == fileId && playback.startVoicePlayback)
        playback.startVoicePlayback(fileId, path);
    // 3. The video note to play inline.
    if (intents.videoNoteOnArrival.contains(fileId)) {
        const qint64 messageId = intents.videoNoteOnArrival.take(fileId);
        if (usable && playback.startVideoNotePlayback) playback.startVideoNotePlayback(messageId, fileId, path);
    }
    // 4. The video viewer.
    if (intents.videoViewerOnArrival.remove(fileId)) {
        const QSize hint = intents.videoViewerSizeHints.take(fileId);
        if (usable) m_video->openVideoViewer(fileId, path, hint.width(), hint.height());
    }
    // 5. The copy into the product downloads folder.
    if (intents.downloadsCopyOnArrival.contains(fileId)) {
        const QString name = intents.downloadsCopyOnArrival.take(fileId);
        const QString copy = files::copyFileToSharedDownloads(fileId, path, name);
        if (!copy.isEmpty()) {
            m_shared.sharedPathCache.insert(fileId, copy);
            intents.notifyOnArrival.remove(fileId);
            setFileSharedPathForFile(fileId, copy);
            m_host.appendLog(QStringLiteral("ui: file downloaded: %1\n").arg(copy));
            postFileDownloadedNotification(copy, name);
        } else {
            m_host.appendLog(QStringLiteral("ui: file download save failed file_id=%1\n").arg(fileId));
        }
    }
    // 6. Save as.
    if (intents.saveAsOnArrival.contains(fileId)) {
        const QString destination = intents.saveAsOnArrival.take(fileId);
        const QString written = files::copyFileToPath(path, destination);
        if (!written.isEmpty()) {
            m_shared.sharedPathCache.insert(fileId, written);
            intents.notifyOnArrival.remove(fileId);
            setFileSharedPathForFile(fileId, written);
            m_host.appendLog(QStringLiteral("ui: save_as ok file_id=%1 path=%2\n").arg(fileId).arg(written));
            postFileDownloadedNotification(written, QString());
        } else {
            m_host.appendLog(QStringLiteral("ui: save_as failed file_id=%1 dest=%2\n").arg(fileId).arg(destination));
            m_host.showToast(QStringLiteral("Save failed"));
        }
    }
    // 7. The "downloaded" toast of an icon tap.
    if (intents.notifyOnArrival.contains(fileId))
        postFileDownloadedNotification(path, intents.notifyOnArrival.take(fileId));
}

void FilesPart::clearIntents() {
    intents.clear();
    m_conversation.history().mediaDownloads.clear();
    setFilePendingFileId(0);
}

void FilesPart::resetCacheState() {
    m_shared.mediaPathCache.clear();
    clearIntents();
    userRequestedAtMs.clear();
    if (MessageItemProvider *provider = m_conversation.messageItemProvider()) provider->forgetChatState();
}

// -- ViewerHost.

Container *FilesPart::visibleScreen() const { return m_shared.visibleScreen ? m_shared.visibleScreen() : nullptr; }

void FilesPart::showMainScreen() {
    if (m_shared.showMainScreen) m_shared.showMainScreen();
}

void FilesPart::requestMediaFile(qint64 fileId) {
    if (fileId < 1) return;
    MessageHistory &history = m_conversation.history();
    history.wantedMediaFileIds.insert(fileId);
    // A request that went out long ago and never came back is asked again.
    const qint64 now = nowMs();
    const auto at = userRequestedAtMs.constFind(fileId);
    if (history.mediaDownloads.isQueued(fileId) && !history.mediaDownloads.waiting().contains(fileId) &&
        at != userRequestedAtMs.constEnd() && now - *at > kRequestRetryMs) {
        m_host.appendLog(QStringLiteral("ui: download again file_id=%1").arg(fileId));
        history.mediaDownloads.forget(fileId);
    }
    if (!history.mediaDownloads.isQueued(fileId)) userRequestedAtMs.insert(fileId, now);
    history.enqueueMediaDownload(fileId, false);
}

QString FilesPart::copyToSharedDownloads(qint64 fileId, const QString &path) {
    return files::copyFileToSharedDownloads(fileId, path, QString());
}

void FilesPart::rememberSharedCopy(qint64 fileId, const QString &path) {
    m_shared.sharedPathCache.insert(fileId, path);
}

QString FilesPart::cachedMediaPath(qint64 fileId) {
    return m_shared.mediaPathCache.contains(fileId) ? m_shared.mediaPathCache.value(fileId) : QString();
}

void FilesPart::stopVoicePlayback() {
    if (playback.stopVoicePlayback) playback.stopVoicePlayback();
}

void FilesPart::stopInlinePlayback() {
    if (playback.stopInlinePlayback) playback.stopInlinePlayback();
}

void FilesPart::onMediaViewerRequested(QString path, qint64 fileId, int w, int h) {
    m_photo->onMediaViewerRequested(path, fileId, w, h);
}

void FilesPart::onVideoTapped(QString path, qint64 fileId, int w, int h) { m_video->onVideoTapped(path, fileId, w, h); }
