/*
 * Turns a presence word and a last-online time into the line shown under a user's name.
 */
#include "ui_kit/user_status_text.h"

QString format_user_status_text(const QString &statusType, qint64 wasOnline, const QDateTime &now) {
    const QString word = statusType.trimmed().toLower();
    if (word == QLatin1String("online")) return QStringLiteral("online");
    if (word == QLatin1String("recently")) return QStringLiteral("last seen recently");
    if (word == QLatin1String("last_week")) return QStringLiteral("last seen within a week");
    if (word == QLatin1String("last_month")) return QStringLiteral("last seen within a month");
    if (word == QLatin1String("empty")) return QStringLiteral("last seen long ago");
    // An empty word or any unlisted word returns an empty string.
    if (word != QLatin1String("offline")) return QString();
    // Zero or a negative time means no time is known.
    if (wasOnline < 1) return QStringLiteral("offline");
    // The backend reports the time as an unsigned 32-bit count of seconds.
    const QDateTime seen = QDateTime::fromSecsSinceEpoch(qint64(quint32(wasOnline)), Qt::LocalTime);
    if (!seen.isValid()) return QStringLiteral("offline");
    // Both sides are compared in local time. A visit at 14:05 earlier today gives "last seen at
    // 14:05", and one yesterday gives the full date.
    if (seen.date() == now.toLocalTime().date())
        return QStringLiteral("last seen at %1").arg(seen.toString(QStringLiteral("HH:mm")));
    return QStringLiteral("last seen %1").arg(seen.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
}
