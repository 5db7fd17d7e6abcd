/*
 * Builds what the user information screen shows. The name falls back from the given name to the
 * stored name to "User <id>". The details are "@username", status and phone, one per line, with
 * empty ones skipped. The about text is shown as stored.
 */
#include "user_info/user_info_view.h"

#include "ui_kit/chat_row.h"

#include <QStringList>

UserInfoView user_info_view(qint64 userId, const QString &givenName, const QVariantMap &info,
                            const QString &statusText) {
    UserInfoView v;
    v.name = display_name_text(givenName).trimmed();
    if (v.name.isEmpty()) v.name = display_name_text(info.value(QStringLiteral("name")).toString()).trimmed();
    // For user 42 with no names this gives "User 42"; the letter below is taken from whichever
    // name won.
    if (v.name.isEmpty()) v.name = QStringLiteral("User %1").arg(userId);
    QString username = info.value(QStringLiteral("username")).toString().trimmed();
    // "ann" becomes "@ann", while "@ann" is kept as is.
    if (!username.isEmpty() && !username.startsWith(QLatin1Char('@'))) username.prepend(QLatin1Char('@'));
    QStringList lines;
    for (const QString &line :
         {username, statusText.trimmed(), info.value(QStringLiteral("phone")).toString().trimmed()})
        if (!line.isEmpty()) lines << line;
    v.details = lines.join(QLatin1Char('\n')).trimmed();
    v.about = info.value(QStringLiteral("about")).toString().trimmed();
    v.letter = avatar_placeholder_letter(v.name);
    return v;
}
