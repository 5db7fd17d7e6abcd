/*
 * Folds a "me" event into a copy of the own user record and returns the copy.
 */
#include "user_info/own_user_events.h"

#include "event_link/event_fields.h"

using corvid::EventMember;

OwnUserRecord own_user_after_me(const OwnUserRecord &old, const QVariantMap &event) {
    OwnUserRecord r = old;
    // The id, user name and phone are taken from the event even when empty; the photo is taken
    // only when it is 1 or more.
    r.id = corvid::eventInt64(event, EventMember::Id);
    const QString first = corvid::eventText(event, EventMember::FirstName).trimmed();
    const QString last = corvid::eventText(event, EventMember::LastName).trimmed();
    r.username = corvid::eventText(event, EventMember::Username).trimmed();
    r.phone = corvid::eventText(event, EventMember::Phone).trimmed();
    const qint64 photo = corvid::eventInt64(event, EventMember::PhotoSmallId);
    if (photo >= 1) r.photoFileId = photo;
    QString name = first;
    if (!first.isEmpty() && !last.isEmpty()) name += QLatin1Char(' ') + last;
    // With no first name the user name is used, so a last name alone is dropped; an empty result
    // keeps the old name.
    if (first.isEmpty()) name = r.username;
    if (!name.isEmpty()) r.name = name;
    return r;
}
