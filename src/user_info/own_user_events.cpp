#include "user_info/own_user_events.h"

#include "ui_kit/value_maps.h"

#include <QRegularExpression>

OwnUserRecord own_user_after_me(const OwnUserRecord &old, const QVariantMap &event) {
    OwnUserRecord r = old;
    r.id = eventInt64(event, rowkey::id);
    const QString first = eventText(event, QStringLiteral("first_name")).trimmed();
    const QString last = eventText(event, QStringLiteral("last_name")).trimmed();
    r.username = eventText(event, QStringLiteral("username")).trimmed();
    r.phone = eventText(event, QStringLiteral("phone")).trimmed();
    const qint64 photo = eventInt64(event, QStringLiteral("photo_small_id"));
    if (photo >= 1) r.photoFileId = photo;
    QString name = first;
    if (!first.isEmpty() && !last.isEmpty()) name += QLatin1Char(' ') + last;
    if (first.isEmpty()) name = r.username;
    if (!name.isEmpty()) r.name = name;
    return r;
}

bool is_valid_user_name(const QString &name) {
    static const QRegularExpression rule(QStringLiteral("^[A-Za-z0-9_]{1,64}$"));
    return rule.match(name).hasMatch();
}

ResolveOutcome tg_resolve_outcome(const QVariantMap &event, const QString &pending) {
    ResolveOutcome out;
    const QString name = eventText(event, QStringLiteral("username"));
    if (pending.isEmpty() || pending.compare(name, Qt::CaseInsensitive) != 0) return out;
    out.forPendingName = true;
    // Only a name of the user-name rule ever opens a chat.
    if (!is_valid_user_name(name)) return out;
    const qint64 chatId = eventInt64(event, QStringLiteral("chat_id"));
    if (chatId == 0) {
        out.toast =
            name.isEmpty() ? QStringLiteral("Can't open Telegram link") : QStringLiteral("Can't open @%1").arg(name);
        return out;
    }
    QString title = eventText(event, rowkey::title);
    if (title.isEmpty()) title = QLatin1Char('@') + name;
    out.chatRow = {{rowkey::id, textInt(chatId)}, {rowkey::title, title}};
    if (event.contains(rowkey::chatType)) out.chatRow.insert(rowkey::chatType, eventText(event, rowkey::chatType));
    const qint64 photo = eventInt64(event, rowkey::photoSmallId);
    if (photo >= 1) out.chatRow.insert(rowkey::photoSmallId, textInt(photo));
    return out;
}

ResolveOutcome tg_resolve_error_outcome(const QVariantMap &event, const QString &pending) {
    ResolveOutcome out;
    const QString name = eventText(event, QStringLiteral("username"));
    out.forPendingName = !pending.isEmpty() && pending.compare(name, Qt::CaseInsensitive) == 0;
    out.toast =
        name.isEmpty() ? QStringLiteral("Can't open Telegram link") : QStringLiteral("Can't open @%1").arg(name);
    const QString message = eventText(event, QStringLiteral("message"));
    if (!message.isEmpty()) out.toast += QStringLiteral(": ") + message;
    return out;
}
