// Avatar pictures of the chat rows: the rounded copy of a downloaded picture and the rows
// that show a given avatar file.
#include "controller.h"

#include "chats/avatar_images.h"
#include "chats/chat_list_model.h"
#include "ui_main/value_maps.h"

#include <bb/cascades/datamodel.h>

QString DuVezudOzoda::ensureRoundedAvatarPng(qint64 fileId, const QString &sourcePath) {
    return ensure_rounded_avatar_png_in(dataDir() + QStringLiteral("/avatar-cache"), fileId, sourcePath);
}

void DuVezudOzoda::setAvatarPathForFile(qint64 fileId, const QString &path) {
    if (fileId < 1 || path.isEmpty() || !chatsModel || chatsModel->isEmpty()) return;
    for (int i = 0; i < chatsModel->size(); ++i) {
        QVariantMap row = chatsModel->value(i).toMap();
        if (rowInt(row, rowkey::photoSmallId) != fileId) continue;
        row.insert(rowkey::avatarPath, path);
        chatsModel->replace(i, QVariant(row));
    }
}
