// The own account's record ("me", and "user" for the own id); the user information screen
// handles the other user events itself, the links part the answers to resolving a user name.
// The record is kept here; the side menu gets a copy whenever it changes.
#include "app/controller.h"

#include "event_link/event_fields.h"
#include "side_menu/side_menu.h"
#include "user_info/own_user_events.h"

using corvid::EventMember;

void DuVezudOzoda::registerUserEvents() {
    registerEventHandler(corvid::Event::Me, [this](const QVariantMap &event) {
        const OwnUserRecord old{ownUserId, ownPhotoFileId, ownName, ownUsername, ownPhone};
        const OwnUserRecord now = own_user_after_me(old, event);
        ownUserId = now.id;
        ownPhotoFileId = now.photoFileId;
        ownName = now.name;
        ownUsername = now.username;
        ownPhone = now.phone;
        setStatus(QStringLiteral("ME id=%1").arg(ownUserId));
        appendLog(QStringLiteral("ME id=%1").arg(ownUserId));
        pushOwnUser(corvid::eventInt64(event, EventMember::PhotoSmallId));
    });
    // A "user" event about the own account keeps the record's name and picture current.
    registerEventHandler(corvid::Event::User, [this](const QVariantMap &event) {
        const qint64 id = corvid::eventInt64(event, EventMember::Id);
        if (id == 0 || id != ownUserId) return;
        const QString name = corvid::eventText(event, EventMember::Name).trimmed();
        if (!name.isEmpty()) ownName = name;
        const qint64 photo = corvid::eventInt64(event, EventMember::PhotoSmallId);
        if (photo >= 1) ownPhotoFileId = photo;
        pushOwnUser(photo);
    });
}

void DuVezudOzoda::pushOwnUser(qint64 namedPhoto) {
    OwnUser user;
    user.id = ownUserId;
    user.photoFileId = ownPhotoFileId;
    user.name = ownName;
    user.username = ownUsername;
    user.phone = ownPhone;
    m_sideMenuPart->setOwnUser(user, namedPhoto);
}
