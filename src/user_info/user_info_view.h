#pragma once
// What the user information screen shows for a user, from the name it was opened with and the
// caches (UserInfoMap, the status texts): the name, the detail lines and the about text.
#include <QString>
#include <QVariantMap>

struct UserInfoView {
    QString name;     // the given name, the stored name or "User <id>"
    QString details;  // "@username", status and phone, one a line, the empty ones left out
    QString about;
    QString letter;  // the avatar's placeholder letter
};

UserInfoView user_info_view(qint64 userId, const QString &givenName, const QVariantMap &info,
                            const QString &statusText);
