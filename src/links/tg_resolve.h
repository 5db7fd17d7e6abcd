#pragma once
// The answers to resolving a user name from a "tg" link: "tg_resolve" says which chat to
// open, "tg_resolve_error" what to tell the user. Only the answer for the name waiting for
// one counts.
#include <QString>
#include <QVariantMap>

struct ResolveOutcome {
    bool forPendingName = false;  // the answer belongs to the pending name (compared ignoring case)
    QVariantMap chatRow;          // the chat to open; empty when none
    QString toast;                // what to tell the user; empty when nothing
};
// pending: the user name waiting for its answer (empty when none).
ResolveOutcome tg_resolve_outcome(const QVariantMap &event, const QString &pending);
ResolveOutcome tg_resolve_error_outcome(const QVariantMap &event, const QString &pending);
