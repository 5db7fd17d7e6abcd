#pragma once
// The events about the own account and about user names taken from links: "me" fills the own
// user record; "tg_resolve" and "tg_resolve_error" answer the "resolve" of a user name from a
// link and say which chat to open, or what to tell the user.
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

// A user name a link may ask to resolve: letters, digits and underscores, 1 to 64 of them.
bool is_valid_user_name(const QString &name);

struct ResolveOutcome {
    bool forPendingName = false;  // the answer belongs to the pending name (compared ignoring case)
    QVariantMap chatRow;          // the chat to open; empty when none
    QString toast;                // what to tell the user; empty when nothing
};
// pending: the user name waiting for its answer (empty when none).
ResolveOutcome tg_resolve_outcome(const QVariantMap &event, const QString &pending);
ResolveOutcome tg_resolve_error_outcome(const QVariantMap &event, const QString &pending);
