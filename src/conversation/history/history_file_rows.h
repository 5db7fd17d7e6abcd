#pragma once
// The files of the loaded rows: an arriving file's way into the rows that show it (media and
// thumbnail paths, sender pictures, shared copies, in the list and in the page buffer), and
// the pending file's progress, which the rows draw from the message list's properties. It
// follows the context's FileTransfers.
#include "conversation/history/history_rows.h"
#include "ui_kit/part_context.h"

#include <QObject>

class HistoryFileRows : public QObject {
    Q_OBJECT
public:
    HistoryFileRows(PartContext &context, HistoryRows &rows, QObject *parent = nullptr);

public slots:
    void setFileLocalPath(qint64 fileId, const QString &path);
    void setSenderAvatarPath(qint64 fileId, const QString &path);
    void setFileSharedPath(qint64 fileId, const QString &path);
    // Redraws the rows near the visible ones that show the file (its progress or its playing
    // state changed); rows further away are drawn afresh when they scroll in.
    void touchRowsShowingFile(qint64 fileId);

private slots:
    // The pending file's progress as the list's properties the rows draw from.
    void showPendingFile(qint64 previous, qint64 current);
    void showPendingProgress(qint64 fileId, qint64 downloaded, qint64 total);

private:
    HistoryRows &m_rows;
};
