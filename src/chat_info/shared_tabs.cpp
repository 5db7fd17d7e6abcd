#include "chat_info/shared_tabs.h"

#include "ui_kit/value_maps.h"

bool shared_kind_from_text(const QString &text, SharedKind *kind) {
    const QString k = text.trimmed().toLower();
    SharedKind found;
    if (k == QLatin1String("photo"))
        found = SharedKind::Photo;
    else if (k == QLatin1String("video"))
        found = SharedKind::Video;
    else if (k == QLatin1String("file"))
        found = SharedKind::File;
    else if (k == QLatin1String("link"))
        found = SharedKind::Link;
    else
        return false;
    if (kind) *kind = found;
    return true;
}

QString shared_kind_text(SharedKind kind) {
    switch (kind) {
        case SharedKind::Photo:
            return QStringLiteral("photo");
        case SharedKind::Video:
            return QStringLiteral("video");
        case SharedKind::File:
            return QStringLiteral("file");
        case SharedKind::Link:
            return QStringLiteral("link");
    }
    return QString();
}

QString shared_empty_text(SharedKind kind) {
    switch (kind) {
        case SharedKind::Photo:
            return QStringLiteral("No photos");
        case SharedKind::Video:
            return QStringLiteral("No videos");
        case SharedKind::File:
            return QStringLiteral("No files");
        case SharedKind::Link:
            return QStringLiteral("No links");
    }
    return QString();
}

namespace {
void copyIfPresent(const QVariantMap &event, QVariantMap &row, const QString &key) {
    if (event.contains(key)) row.insert(key, event.value(key));
}

void addMedia(QVariantMap &row, const QString &idKey, const QString &pathKey, qint64 fileId,
              const SharedRowCaches &caches) {
    row.insert(idKey, textInt(fileId));
    const QString path = caches.mediaPath ? caches.mediaPath(fileId) : QString();
    if (!path.isEmpty()) row.insert(pathKey, path);
}
}  // namespace

QVariantMap shared_item_row(SharedKind kind, const QVariantMap &event, const SharedRowCaches &caches) {
    QVariantMap row;
    const qint64 id = eventInt64(event, rowkey::id);
    if (id >= 1) row.insert(rowkey::id, textInt(id));
    const qint64 date = eventInt64(event, rowkey::date);
    if (date >= 1) row.insert(rowkey::date, textInt(date));
    if (event.contains(rowkey::outgoing)) row.insert(rowkey::outgoing, eventText(event, rowkey::outgoing));
    const qint64 fileId = eventInt64(event, rowkey::mediaFileId);
    const QString w = QStringLiteral("w"), h = QStringLiteral("h");
    switch (kind) {
        case SharedKind::Photo:
            if (fileId < 1) return {};
            row.insert(rowkey::mediaType, QStringLiteral("photo"));
            addMedia(row, rowkey::mediaFileId, rowkey::mediaPath, fileId, caches);
            copyIfPresent(event, row, w);
            copyIfPresent(event, row, h);
            break;
        case SharedKind::Video: {
            if (fileId < 1) return {};
            row.insert(rowkey::mediaType, QStringLiteral("video"));
            const qint64 thumbId = eventInt64(event, rowkey::mediaThumbFileId);
            if (thumbId >= 1) addMedia(row, rowkey::mediaThumbFileId, rowkey::mediaThumbPath, thumbId, caches);
            copyIfPresent(event, row, QStringLiteral("duration"));
            copyIfPresent(event, row, w);
            copyIfPresent(event, row, h);
            addMedia(row, rowkey::mediaFileId, rowkey::mediaPath, fileId, caches);
            break;
        }
        case SharedKind::File:
            if (fileId < 1) return {};
            addMedia(row, rowkey::mediaFileId, rowkey::mediaPath, fileId, caches);
            copyIfPresent(event, row, QStringLiteral("size"));
            if (event.contains(QStringLiteral("name")))
                row.insert(QStringLiteral("name"), eventText(event, QStringLiteral("name")));
            break;
        case SharedKind::Link:
            if (event.contains(rowkey::text)) row.insert(rowkey::text, eventText(event, rowkey::text));
            if (event.contains(QStringLiteral("url")))
                row.insert(QStringLiteral("url"), eventText(event, QStringLiteral("url")));
            break;
    }
    return row;
}
