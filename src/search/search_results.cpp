/*
 * Helpers behind the searches that use no dialogs. They filter the chat list by title, turn events
 * into sparse rows that hold only usable keys, and build the parallel label and value lists the
 * result dialogs show, each capped at kSearchDialogLimit.
 */
#include "search/search_results.h"

#include "event_link/event_fields.h"
#include "ui_kit/chat_row.h"
#include "ui_kit/display_cut.h"
#include "ui_kit/value_maps.h"

#include <QSet>

namespace {
const QString kId = QStringLiteral("id");
const QString kTitle = QStringLiteral("title");
const QString kChatType = QStringLiteral("chat_type");
const QString kPhotoSmallId = QStringLiteral("photo_small_id");
const QString kText = QStringLiteral("text");
const QString kContentType = QStringLiteral("content_type");
constexpr int kLabelLength = 80;
}  // namespace

using corvid::EventMember;

QList<QVariantMap> local_chat_matches(const QList<QVariantMap> &chatRows, const QString &query) {
    QList<QVariantMap> out;
    const QString needle = query.trimmed();
    // A blank query matches nothing rather than every row.
    if (needle.isEmpty()) return out;
    for (const QVariantMap &row : chatRows) {
        // The cap is checked before each row, so at most kSearchDialogLimit matches are kept.
        if (out.size() >= kSearchDialogLimit) break;
        if (rowInt(row, kId) == 0) continue;
        const QString title = rowText(row, kTitle).trimmed();
        if (!title.isEmpty() && title.contains(needle, Qt::CaseInsensitive)) out.append(row);
    }
    return out;
}

QVariantMap server_chat_row(const QVariantMap &event) {
    QVariantMap row;
    const qint64 id = corvid::eventInt64(event, EventMember::Id);
    // A zero id or an empty title or type leaves its key out of the row.
    if (id != 0) row.insert(kId, textInt(id));
    const QString title = corvid::eventText(event, EventMember::Title);
    if (!title.isEmpty()) row.insert(kTitle, title);
    const QString type = corvid::eventText(event, EventMember::ChatType);
    if (!type.isEmpty()) row.insert(kChatType, type);
    const qint64 photo = corvid::eventInt64(event, EventMember::PhotoSmallId);
    if (photo >= 1) row.insert(kPhotoSmallId, textInt(photo));
    return row;
}

QVariantMap message_search_row(const QVariantMap &event) {
    QVariantMap row;
    const qint64 id = corvid::eventInt64(event, EventMember::Id);
    // A message without a positive id yields an empty row, which the caller skips.
    if (id < 1) return row;
    row.insert(kId, textInt(id));
    const QString text = corvid::eventText(event, EventMember::Text);
    // The text passes through chat_list_preview_text before it becomes a label.
    if (!text.isEmpty()) row.insert(kText, chat_list_preview_text(text));
    const QString type = corvid::eventText(event, EventMember::ContentType);
    if (!type.isEmpty()) row.insert(kContentType, type);
    return row;
}

ChatSearchEntries chat_search_entries(const QList<QVariantMap> &local, const QMap<int, QVariantMap> &server) {
    ChatSearchEntries out;
    QSet<qint64> taken;
    auto add = [&](const QVariantMap &row) {
        if (out.labels.size() >= kSearchDialogLimit) return;
        const qint64 id = rowInt(row, kId);
        // Rows with id 0 skip the duplicate check, so several id-less rows can all appear. A chat
        // found both locally and on the server keeps only its local entry.
        if (id != 0) {
            if (taken.contains(id)) return;
            taken.insert(id);
        }
        QString label = display_name_text(rowText(row, kTitle)).trimmed();
        // A blank title falls back to "Chat 42" for id 42, or to "Chat" when there is no id.
        if (label.isEmpty()) label = id != 0 ? QStringLiteral("Chat %1").arg(id) : QStringLiteral("Chat");
        out.labels << label;
        out.rows << row;
    };
    for (const QVariantMap &row : local) add(row);
    for (auto it = server.constBegin(); it != server.constEnd(); ++it) add(it.value());
    return out;
}

MessageSearchEntries message_search_entries(const QMap<int, QVariantMap> &results) {
    MessageSearchEntries out;
    for (auto it = results.constBegin(); it != results.constEnd(); ++it) {
        if (out.labels.size() >= kSearchDialogLimit) break;
        const qint64 id = rowInt(it.value(), kId);
        // Rows with no positive id are skipped and do not count toward the cap.
        if (id < 1) continue;
        QString label = rowText(it.value(), kText);
        if (label.isEmpty()) label = rowText(it.value(), kContentType);
        label = label.trimmed();
        // Trimming comes before eliding, so surrounding spaces use none of the 80 units; text that
        // is empty after trimming becomes "[message]".
        label = elide_for_display(label, kLabelLength);
        if (label.isEmpty()) label = QStringLiteral("[message]");
        out.labels << label;
        out.ids << id;
    }
    return out;
}
