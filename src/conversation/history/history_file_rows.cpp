/*
 * Keeps the loaded history rows in step with FileTransfers. Arrival, avatar and shared-copy
 * signals write the new path into each row whose id key names the file. Pending-file and progress
 * signals set list properties and then redraw the rows that show the file. Row writes go through
 * HistoryRows::updateEach, whose callback reports whether a row changed. Redraws go through
 * touchRowsShowingFile, which replaces matching rows inside a window around the visible position
 * so the list draws them again.
 */
#include "conversation/history/history_file_rows.h"

#include "ui_kit/file_transfers.h"
#include "ui_kit/value_maps.h"
#include "ui_kit/message_list_values.h"

#include <bb/cascades/datamodel.h>
#include <bb/cascades/listview.h>

#include <algorithm>

namespace {

// Writes value under key when the row's file id under idKey is fileId; true when it changed.
bool setPathForFile(QVariantMap &row, const QString &idKey, qint64 fileId, const QString &key, const QString &value) {
    // False both for another file id and for a key that already holds the same text, so an
    // unchanged row is not reported as changed.
    if (rowInt(row, idKey) != fileId || (row.contains(key) && rowText(row, key) == value)) return false;
    row.insert(key, value);
    return true;
}

// Rows redrawn around the visible ones when a file's state changes.
constexpr int kTouchWindow = 80;
constexpr int kTouchBefore = 10;

}  // namespace

HistoryFileRows::HistoryFileRows(PartContext &context, HistoryRows &rows, QObject *parent)
    : QObject(parent), m_rows(rows) {
    FileTransfers &files = context.files();
    connect(&files, &FileTransfers::arrived, this, &HistoryFileRows::setFileLocalPath);
    connect(&files, &FileTransfers::avatarArrived, this, &HistoryFileRows::setSenderAvatarPath);
    connect(&files, &FileTransfers::sharedCopyChanged, this, &HistoryFileRows::setFileSharedPath);
    connect(&files, &FileTransfers::pendingFileChanged, this, &HistoryFileRows::showPendingFile);
    connect(&files, &FileTransfers::progress, this, &HistoryFileRows::showPendingProgress);
}

void HistoryFileRows::setFileLocalPath(qint64 fileId, const QString &path) {
    // Ids below 1 and empty paths are ignored.
    if (fileId < 1 || path.isEmpty()) return;
    // A file is only fetched while missing, so a row that already holds the arrived path drew
    // it missing (the file was removed and came back to the same place): it is drawn again.
    const auto holdsPath = [&](const QVariantMap &row, const QString &idKey, const QString &key) {
        return rowInt(row, idKey) == fileId && row.contains(key) && rowText(row, key) == path;
    };
    m_rows.updateEach([&](QVariantMap &row) {
        const bool back = holdsPath(row, rowkey::mediaFileId, rowkey::mediaPath) ||
                          holdsPath(row, rowkey::mediaThumbFileId, rowkey::mediaThumbPath);
        // Both writes run; neither is short-circuited by the other, so a row whose media and
        // thumbnail name the same file gets both paths.
        const bool media = setPathForFile(row, rowkey::mediaFileId, fileId, rowkey::mediaPath, path);
        const bool thumb = setPathForFile(row, rowkey::mediaThumbFileId, fileId, rowkey::mediaThumbPath, path);
        return back || media || thumb;
    });
}

void HistoryFileRows::setSenderAvatarPath(qint64 fileId, const QString &path) {
    if (fileId < 1 || path.isEmpty()) return;
    m_rows.updateEach([&](QVariantMap &row) {
        // Sender pictures are matched by the small photo id only.
        return setPathForFile(row, rowkey::senderPhotoSmallId, fileId, rowkey::senderAvatarPath, path);
    });
}

void HistoryFileRows::setFileSharedPath(qint64 fileId, const QString &path) {
    if (fileId < 1 || path.isEmpty()) return;
    m_rows.updateEach([&](QVariantMap &row) {
        // The shared copy is written only for the main media file, never for the thumbnail id.
        return setPathForFile(row, rowkey::mediaFileId, fileId, rowkey::fileSharedPath, path);
    });
}

void HistoryFileRows::touchRowsShowingFile(qint64 fileId) {
    bb::cascades::ArrayDataModel *model = m_rows.model();
    // Does nothing for ids below 1 or when there is no model or it is empty.
    if (fileId < 1 || !model || model->size() == 0) return;
    const int n = model->size();
    const int first = m_rows.firstVisibleIndex();
    int from, to;
    // The window depends on position. With n = 500 at the end it is rows 420..499. Not at the end
    // with the first visible row at 100 it is 90..180. With no known first row it is 0..80.
    if (m_rows.atEnd()) {
        from = std::max(n - kTouchWindow, 0);
        to = n - 1;
    } else if (first >= 0) {
        from = std::max(first - kTouchBefore, 0);
        to = std::min(first + kTouchWindow, n - 1);
    } else {
        from = 0;
        to = std::min(n - 1, kTouchWindow);
    }
    const auto scan = [&](int a, int b) {
        bool matched = false;
        for (int i = a; i <= b; ++i) {
            const QVariant row = model->value(i);
            if (rowInt(row.toMap(), rowkey::mediaFileId) != fileId) continue;
            // Replacing a row with its own value makes the model signal an update, so the list
            // redraws the item though its data is unchanged.
            model->replace(i, row);
            matched = true;
        }
        return matched;
    };
    // Not near the visible rows: the newest ones, where a file just sent or received lies.
    if (!scan(from, to) && !m_rows.atEnd() && n > kTouchWindow && to < n - kTouchWindow) scan(n - kTouchWindow, n - 1);
}

void HistoryFileRows::showPendingFile(qint64 previous, qint64 current) {
    bb::cascades::ListView *list = m_rows.list();
    // Properties are set before the touches, so the redrawn rows read the new pending id and
    // zeroed progress; the previous file's rows are touched so they drop their pending look.
    set_list_file_pending_file_id(list, current);
    set_list_file_pending_downloaded(list, 0);
    set_list_file_pending_total(list, 0);
    touchRowsShowingFile(previous);
    touchRowsShowingFile(current);
}

void HistoryFileRows::showPendingProgress(qint64 fileId, qint64 downloaded, qint64 total) {
    bb::cascades::ListView *list = m_rows.list();
    // Progress is ignored when there is no list.
    if (!list) return;
    set_list_file_pending_downloaded(list, downloaded);
    set_list_file_pending_total(list, total);
    touchRowsShowingFile(fileId);
}
