// The downloads the rows wait for: the avatar and media queues, and an arriving file's way
// into the rows (media and thumbnail paths, sender pictures) and the chat list's avatars.
#include "conversation/history/message_history.h"

#include "chats/chat_list_controller.h"
#include "chats/chat_list_model.h"
#include "ui_kit/value_maps.h"

#include <bb/cascades/datamodel.h>

void MessageHistory::enqueueAvatarDownload(qint64 fileId) { avatarDownloads.enqueue(fileId, false); }

void MessageHistory::enqueueMediaDownload(qint64 fileId, bool urgent) { mediaDownloads.enqueue(fileId, urgent); }

void MessageHistory::onMediaDownloadRequested(qint64 fileId) {
    if (fileId >= 1) enqueueMediaDownload(fileId, false);
}

namespace {

// Writes value under key when the row's file id under idKey is fileId; true when it changed.
bool setPathForFile(QVariantMap &row, const QString &idKey, qint64 fileId, const QString &key, const QString &value) {
    if (rowInt(row, idKey) != fileId || (row.contains(key) && rowText(row, key) == value)) return false;
    row.insert(key, value);
    return true;
}

}  // namespace

void MessageHistory::handleFile(const QVariantMap &event) {
    const qint64 fileId = eventInt64(event, rowkey::id);
    const QString path = eventText(event, QStringLiteral("path"));
    if (fileId < 1) return;
    // An empty path still frees the id: the file may be asked for again.
    avatarDownloads.forget(fileId);
    mediaDownloads.forget(fileId);
    if (path.isEmpty()) return;

    const bool chatAvatar = m_chatList && m_chatList->model() && m_chatList->model()->isAvatarFileIdUsed(fileId);
    const bool senderAvatar = senderAvatarFileIds.contains(fileId);
    QString avatar;
    if (chatAvatar || senderAvatar) {
        if (m_chatList) avatar = m_chatList->ensureRoundedAvatarPng(fileId, path);
        if (avatar.isEmpty()) avatar = path;
        m_shared.avatarPathCache.insert(fileId, avatar);
        if (chatAvatar) m_chatList->setAvatarPathForFile(fileId, avatar);
    }
    const bool media = wantedMediaFileIds.contains(fileId);
    if (media) m_shared.mediaPathCache.insert(fileId, path);
    if (!senderAvatar && !media) return;

    const auto update = [&](QVariantMap &row) {
        bool changed = false;
        if (senderAvatar)
            changed |= setPathForFile(row, rowkey::senderPhotoSmallId, fileId, rowkey::senderAvatarPath, avatar);
        if (media) {
            changed |= setPathForFile(row, rowkey::mediaFileId, fileId, rowkey::mediaPath, path);
            changed |= setPathForFile(row, rowkey::mediaThumbFileId, fileId, rowkey::mediaThumbPath, path);
        }
        return changed;
    };
    if (m_model) {
        for (int i = 0; i < m_model->size(); ++i) {
            QVariantMap row = m_model->value(i).toMap();
            if (update(row)) m_model->replace(i, row);
        }
    }
    for (int i = 0; i < historyPageBuffer.size(); ++i) {
        QVariantMap row = historyPageBuffer.at(i).toMap();
        if (update(row)) historyPageBuffer[i] = row;
    }
}
