#pragma once
// The four shared-media tabs of the chat information screen (photos, videos, files, links):
// the paging state of each, and the rows their lists show, built from "shared_item" events.
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <array>
#include <functional>

enum class SharedKind { Photo, Video, File, Link };
inline constexpr int kSharedKindCount = 4;

// "photo", "video", "file", "link" (trimmed, any case) to its kind; false for anything else.
bool shared_kind_from_text(const QString &text, SharedKind *kind);
QString shared_kind_text(SharedKind kind);
// "No photos", "No videos", "No files", "No links".
QString shared_empty_text(SharedKind kind);

struct SharedTabState {
    bool loaded = false;   // a page has ended since the tab was last reset
    bool loading = false;  // a request is running
    bool hasMore = false;  // an older page exists
    qint64 requestId = 0;
    qint64 nextFromMessageId = 0;
    qint64 totalCount = 0;
};

// What building a row needs of the files: the local path of a downloaded file (empty when
// none).
struct SharedRowCaches {
    std::function<QString(qint64 fileId)> mediaPath;
};

// The SharedItemRow of one "shared_item" event; empty when a photo, video or file has no
// media file id.
QVariantMap shared_item_row(SharedKind kind, const QVariantMap &event, const SharedRowCaches &caches);
