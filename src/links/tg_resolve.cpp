/*
 * Builds a ResolveOutcome from the event that answers a user-name lookup and from the error event
 * that answers it instead. Both compare the event's user name with the pending name to decide
 * whether the answer counts. Success yields either a chat row or a toast, and failure yields a
 * toast.
 */
#include "links/tg_resolve.h"

#include "event_link/event_fields.h"
#include "links/link_checks.h"
#include "ui_kit/value_maps.h"

using corvid::EventMember;

namespace {
// An event without a user name gets the generic text instead of "Can't open @".
QString cannotOpenToast(const QString &name) {
    return name.isEmpty() ? QStringLiteral("Can't open Telegram link") : QStringLiteral("Can't open @%1").arg(name);
}
}  // namespace

ResolveOutcome tg_resolve_outcome(const QVariantMap &event, const QString &pending) {
    ResolveOutcome out;
    const QString name = corvid::eventText(event, EventMember::Username);
    // This returns the default outcome with forPendingName false, so an answer to an older or
    // different lookup is ignored; for example, pending "Alice" matches "alice".
    if (pending.isEmpty() || pending.compare(name, Qt::CaseInsensitive) != 0) return out;
    out.forPendingName = true;
    // Only a name of the user-name rule ever opens a chat.
    if (!tg_username_valid(name)) return out;
    const qint64 chatId = corvid::eventInt64(event, EventMember::ChatId);
    // A valid name that came back without a chat id yields only a toast, and chatRow stays empty.
    if (chatId == 0) {
        out.toast = cannotOpenToast(name);
        return out;
    }
    QString title = corvid::eventText(event, EventMember::Title);
    if (title.isEmpty()) title = QLatin1Char('@') + name;
    out.chatRow = {{rowkey::id, textInt(chatId)}, {rowkey::title, title}};
    if (corvid::eventHas(event, EventMember::ChatType))
        out.chatRow.insert(rowkey::chatType, corvid::eventText(event, EventMember::ChatType));
    const qint64 photo = corvid::eventInt64(event, EventMember::PhotoSmallId);
    // Photo ids below 1 are left out of the row rather than stored as "0".
    if (photo >= 1) out.chatRow.insert(rowkey::photoSmallId, textInt(photo));
    return out;
}

ResolveOutcome tg_resolve_error_outcome(const QVariantMap &event, const QString &pending) {
    ResolveOutcome out;
    const QString name = corvid::eventText(event, EventMember::Username);
    // The toast is built even when the name does not match; the caller decides by forPendingName.
    out.forPendingName = !pending.isEmpty() && pending.compare(name, Qt::CaseInsensitive) == 0;
    out.toast = cannotOpenToast(name);
    const QString message = corvid::eventText(event, EventMember::Message);
    // For example, name "bob" with message "X" gives "Can't open @bob: X".
    if (!message.isEmpty()) out.toast += QStringLiteral(": ") + message;
    return out;
}
