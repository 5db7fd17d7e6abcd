/*
 * Turns the own user record into display text: the name with a "User <id>" fallback, the "@"
 * handle and the "+" phone, each trimmed and prefixed only when the prefix is missing, and the
 * sidebar entry's title built from them.
 */
#include "side_menu/own_user.h"

#include "ui_kit/chat_row.h"

#include <QStringList>

QString own_user_display_name(const OwnUser &user) {
    const QString name = display_name_text(user.name).trimmed();
    // Example: a blank name with id 42 gives "User 42"; with id 0 it stays empty, which
    // account_tab_title treats as having no name.
    if (name.isEmpty() && user.id >= 1) return QStringLiteral("User %1").arg(user.id);
    return name;
}

QString own_user_handle(const QString &username) {
    const QString name = username.trimmed();
    if (name.isEmpty() || name.startsWith(QLatin1Char('@'))) return name;
    return QLatin1Char('@') + name;
}

QString formatMenuPhone(const QString &phone) {
    const QString p = phone.trimmed();
    if (p.isEmpty() || p.startsWith(QLatin1Char('+'))) return p;
    return QLatin1Char('+') + p;
}

QString account_tab_title(const OwnUser &user) {
    const QString name = own_user_display_name(user);
    const QString phone = formatMenuPhone(user.phone);
    const QString handle = own_user_handle(user.username);
    if (name.isEmpty()) {
        if (!handle.isEmpty()) return handle;
        if (!phone.isEmpty()) return phone;
        return QStringLiteral("Account");
    }
    QStringList details;
    if (!phone.isEmpty()) details << phone;
    if (!handle.isEmpty()) details << handle;
    if (details.isEmpty()) return name;
    return name + QLatin1Char('\n') + details.join(QLatin1Char(' '));
}
