#pragma once
// The signed-in user's own record: "me" fills it, a "user" event about the own id keeps its
// name and picture current, and a lost login empties it. The side menu shows a copy, sent
// with every change (changed); the user information screen handles other users itself.
#include "side_menu/own_user.h"
#include "user_info/own_user_events.h"

#include <QObject>
#include <QVariantMap>

class PartContext;
class UiLog;

class OwnAccount : public QObject {
    Q_OBJECT
public:
    // Registers for "me" and "user" with the context.
    OwnAccount(PartContext &context, UiLog &log);

    const OwnUserRecord &record() const { return m_record; }
    // The login was lost: the next "me" may be another account's.
    void forget() { m_record = OwnUserRecord(); }

signals:
    // namedPhoto: the picture the event named (0 when none), which the side menu fetches.
    void changed(const OwnUser &user, qint64 namedPhoto);

private:
    void handleMe(const QVariantMap &event);
    void handleUser(const QVariantMap &event);
    void tell(qint64 namedPhoto);

    UiLog &m_log;
    OwnUserRecord m_record;
};
