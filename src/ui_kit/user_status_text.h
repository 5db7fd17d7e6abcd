#pragma once
// The status text of a user from the presence members of a "user" event: "online", "last
// seen recently", "last seen at 14:05", ... An empty text means the status word is not one
// this client shows, and the user's previous text stays.
#include <QDateTime>
#include <QString>

// statusType is trimmed and compared without letter case. wasOnline (seconds since the epoch)
// is read only for "offline": the same local day as `now` gives "last seen at HH:mm", another
// day "last seen yyyy-MM-dd HH:mm", no time "offline". `now` is a local date and time.
QString format_user_status_text(const QString &statusType, qint64 wasOnline, const QDateTime &now);
