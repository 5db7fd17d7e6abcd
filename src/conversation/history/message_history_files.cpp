// The files of the rows: an arriving file's way into the rows that show it (media and
// thumbnail paths, sender pictures, shared copies) and the pending file's progress, which the
// rows draw from the list's properties.
#include "conversation/history/message_history.h"

#include "ui_kit/value_maps.h"

#include <bb/cascades/datamodel.h>
#include <bb/cascades/listview.h>

#include <algorithm>

namespace {

// Writes value under key when the row's file id under idKey is fileId; true when it changed.
bool setPathForFile(QVariantMap &row, const QString &idKey, qint64 fileId, const QString &key, const QString &value) {
    if (rowInt(row, idKey) != fileId || (row.contains(key) && rowText(row, key) == value)) return false;
    row.insert(key, value);
    return true;
}

// Rows redrawn around the visible ones when a file's state changes.
constexpr int kTouchWindow = 80;
constexpr int kTouchBefore = 10;

}  // namespace

template <typename Update>
void MessageHistory::updateRows(Update update) {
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

void MessageHistory::setFileLocalPath(qint64 fileId, const QString &path) {
    if (fileId < 1 || path.isEmpty()) return;
    updateRows([&](QVariantMap &row) {
        const bool media = setPathForFile(row, rowkey::mediaFileId, fileId, rowkey::mediaPath, path);
        const bool thumb = setPathForFile(row, rowkey::mediaThumbFileId, fileId, rowkey::mediaThumbPath, path);
        return media || thumb;
    });
}

void MessageHistory::setSenderAvatarPath(qint64 fileId, const QString &path) {
    if (fileId < 1 || path.isEmpty()) return;
    updateRows([&](QVariantMap &row) {
        return setPathForFile(row, rowkey::senderPhotoSmallId, fileId, rowkey::senderAvatarPath, path);
    });
}

void MessageHistory::setFileSharedPath(qint64 fileId, const QString &path) {
    if (fileId < 1 || path.isEmpty()) return;
    updateRows([&](QVariantMap &row) {
        return setPathForFile(row, rowkey::mediaFileId, fileId, rowkey::fileSharedPath, path);
    });
}

void MessageHistory::touchRowsShowingFile(qint64 fileId) {
    if (fileId < 1 || !m_model || m_model->size() == 0) return;
    const int n = m_model->size();
    int from, to;
    if (messagesAtEnd) {
        from = std::max(n - kTouchWindow, 0);
        to = n - 1;
    } else if (firstVisibleMessageIndex >= 0) {
        from = std::max(firstVisibleMessageIndex - kTouchBefore, 0);
        to = std::min(firstVisibleMessageIndex + kTouchWindow, n - 1);
    } else {
        from = 0;
        to = std::min(n - 1, kTouchWindow);
    }
    const auto scan = [&](int a, int b) {
        bool matched = false;
        for (int i = a; i <= b; ++i) {
            const QVariant row = m_model->value(i);
            if (rowInt(row.toMap(), rowkey::mediaFileId) != fileId) continue;
            m_model->replace(i, row);
            matched = true;
        }
        return matched;
    };
    // Not near the visible rows: the newest ones, where a file just sent or received lies.
    if (!scan(from, to) && !messagesAtEnd && n > kTouchWindow && to < n - kTouchWindow) scan(n - kTouchWindow, n - 1);
}

void MessageHistory::showPendingFile(qint64 previous, qint64 current) {
    if (m_list) {
        m_list->setProperty("file_pending_file_id", current);
        m_list->setProperty("file_pending_downloaded", qint64(0));
        m_list->setProperty("file_pending_total", qint64(0));
    }
    touchRowsShowingFile(previous);
    touchRowsShowingFile(current);
}

void MessageHistory::showPendingProgress(qint64 fileId, qint64 downloaded, qint64 total) {
    if (!m_list) return;
    m_list->setProperty("file_pending_downloaded", downloaded);
    m_list->setProperty("file_pending_total", total);
    touchRowsShowingFile(fileId);
}
