#pragma once
// What other parts want done with a file that is still on its way; each entry is used once,
// when the file arrives.
#include <QHash>
#include <QSet>
#include <QSize>
#include <QString>

struct FileArrivalIntents {
    // Video-note file id → its message id (played inline).
    QHash<qint64, qint64> videoNoteOnArrival;
    // Videos to open in the viewer, with their size hints.
    QSet<qint64> videoViewerOnArrival;
    QHash<qint64, QSize> videoViewerSizeHints;
    // File id → name of the copy in the product downloads folder (a row tap).
    QHash<qint64, QString> downloadsCopyOnArrival;
    // File id → Save-as destination.
    QHash<qint64, QString> saveAsOnArrival;
    // File id → display name of the "downloaded" toast (an icon tap).
    QHash<qint64, QString> notifyOnArrival;

    void clear() {
        videoNoteOnArrival.clear();
        videoViewerOnArrival.clear();
        videoViewerSizeHints.clear();
        downloadsCopyOnArrival.clear();
        saveAsOnArrival.clear();
        notifyOnArrival.clear();
    }
    // "history_clear": the copies and toasts go, the viewer and video-note intents stay.
    void clearCopies() {
        downloadsCopyOnArrival.clear();
        saveAsOnArrival.clear();
        notifyOnArrival.clear();
    }
};
