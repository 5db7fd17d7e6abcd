#pragma once
// The event about the own account: "me" fills the own user record the side menu shows.
#include <QString>
#include <QVariantMap>

struct OwnUserRecord {
    qint64 id = 0;
    qint64 photoFileId = 0;
    QString name, username, phone;
};
// The record after a "me" event: the name is the first and last name, else the user name; a
// "me" without any keeps the old name.
OwnUserRecord own_user_after_me(const OwnUserRecord &old, const QVariantMap &event);
