#pragma once
// The signed-in user as the side menu shows it: the record the "me" and "user" events fill,
// and its text forms on the account page and in the sidebar's "Account" entry.
#include <QString>
#include <QtGlobal>

struct OwnUser {
    qint64 id = 0;           // 0 until the first "me" event
    qint64 photoFileId = 0;  // the small avatar's file; below 1 when there is none
    QString name;            // first and last name
    QString username;        // without "@"
    QString phone;           // as the backend sends it
};

// The name, or "User <id>" when it is empty and the id is known.
QString own_user_display_name(const OwnUser &user);
// "@name"; empty stays empty, a leading "@" is kept.
QString own_user_handle(const QString &username);
// "+digits"; empty (or blanks) stays empty, a leading "+" is kept.
QString formatMenuPhone(const QString &phone);
// The "Account" entry's title: "Account" without any text; the user name or phone alone
// without a name; else the name, and on a second line the phone and the user name.
QString account_tab_title(const OwnUser &user);
