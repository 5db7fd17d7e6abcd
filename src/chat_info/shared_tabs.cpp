/*
 * Maps the four shared kinds to and from their text names and empty-list messages, and turns one
 * shared_item event into the row map a shared list shows. shared_item_row takes the id, date and
 * outgoing flag for every kind, then each kind's own fields. It asks the caller's mediaPath
 * callback, when one is set, for a file's local path.
 */
#include "chat_info/shared_tabs.h"

#include "event_link/event_fields.h"
#include "ui_kit/value_maps.h"

using corvid::EventMember;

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
    // kind may be null, which lets a caller only check whether the text names a kind.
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
    // Reached only for a value outside the four kinds, and the caller then gets an empty string.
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
// The event's value as it came, under the member's own name.
void copyIfPresent(const QVariantMap &event, QVariantMap &row, EventMember member) {
    if (!corvid::eventHas(event, member)) return;
    const std::string_view name = corvid::event_member_name(member);
    // The member's own name serves both as the key read from the event and as the key written to
    // the row.
    const QString key = QString::fromLatin1(name.data(), int(name.size()));
    row.insert(key, event.value(key));
}

void addMedia(QVariantMap &row, const QString &idKey, const QString &pathKey, qint64 fileId,
              const SharedRowCaches &caches) {
    row.insert(idKey, textInt(fileId));
    // With no callback set, or an empty path, the row carries only the id and the path key is left
    // out.
    const QString path = caches.mediaPath ? caches.mediaPath(fileId) : QString();
    if (!path.isEmpty()) row.insert(pathKey, path);
}
}  // namespace

QVariantMap shared_item_row(SharedKind kind, const QVariantMap &event, const SharedRowCaches &caches) {
    QVariantMap row;
    const qint64 id = corvid::eventInt64(event, EventMember::Id);
    // Ids and dates below 1 are treated as absent and left out rather than stored as 0.
    if (id >= 1) row.insert(rowkey::id, textInt(id));
    const qint64 date = corvid::eventInt64(event, EventMember::Date);
    if (date >= 1) row.insert(rowkey::date, textInt(date));
    if (corvid::eventHas(event, EventMember::Outgoing))
        row.insert(rowkey::outgoing, corvid::eventText(event, EventMember::Outgoing));
    const qint64 fileId = corvid::eventInt64(event, EventMember::MediaFileId);
    const EventMember w = EventMember::W, h = EventMember::H;
    switch (kind) {
        case SharedKind::Photo:
            // Photos, videos and files need a file id; without one the whole row comes back empty,
            // never partial.
            if (fileId < 1) return {};
            row.insert(rowkey::mediaType, QStringLiteral("photo"));
            addMedia(row, rowkey::mediaFileId, rowkey::mediaPath, fileId, caches);
            copyIfPresent(event, row, w);
            copyIfPresent(event, row, h);
            break;
        case SharedKind::Video: {
            if (fileId < 1) return {};
            row.insert(rowkey::mediaType, QStringLiteral("video"));
            const qint64 thumbId = corvid::eventInt64(event, EventMember::MediaThumbFileId);
            // The thumbnail is optional: a video without one keeps its own file id but has no
            // thumbnail keys.
            if (thumbId >= 1) addMedia(row, rowkey::mediaThumbFileId, rowkey::mediaThumbPath, thumbId, caches);
            copyIfPresent(event, row, EventMember::Duration);
            copyIfPresent(event, row, w);
            copyIfPresent(event, row, h);
            addMedia(row, rowkey::mediaFileId, rowkey::mediaPath, fileId, caches);
            break;
        }
        case SharedKind::File:
            if (fileId < 1) return {};
            addMedia(row, rowkey::mediaFileId, rowkey::mediaPath, fileId, caches);
            copyIfPresent(event, row, EventMember::Size);
            if (corvid::eventHas(event, EventMember::Name))
                row.insert(QStringLiteral("name"), corvid::eventText(event, EventMember::Name));
            break;
        // Links need no file id, so a link row is kept even with no text or url.
        case SharedKind::Link:
            if (corvid::eventHas(event, EventMember::Text))
                row.insert(rowkey::text, corvid::eventText(event, EventMember::Text));
            if (corvid::eventHas(event, EventMember::Url))
                row.insert(QStringLiteral("url"), corvid::eventText(event, EventMember::Url));
            break;
    }
    return row;
}
