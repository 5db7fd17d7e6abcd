/*
 * Keeps the signed-in user's record up to date from the "me" and "user" handlers registered on the
 * context, and emits changed with a fresh copy after each event.
 */
#include "app/own_account.h"

#include "app/ui_log.h"
#include "event_link/event_fields.h"
#include "ui_kit/part_context.h"

using corvid::EventMember;

OwnAccount::OwnAccount(PartContext &context, UiLog &log) : m_log(log) {
    context.registerEventHandler(corvid::Event::Me, [this](const QVariantMap &event) { handleMe(event); });
    context.registerEventHandler(corvid::Event::User, [this](const QVariantMap &event) { handleUser(event); });
}

void OwnAccount::handleMe(const QVariantMap &event) {
    // "me" builds the new record from the old one and the event through own_user_after_me.
    m_record = own_user_after_me(m_record, event);
    m_log.setStatus(QStringLiteral("ME id=%1").arg(m_record.id));
    m_log.append(QStringLiteral("ME id=%1").arg(m_record.id));
    tell(corvid::eventInt64(event, EventMember::PhotoSmallId));
}

void OwnAccount::handleUser(const QVariantMap &event) {
    const qint64 id = corvid::eventInt64(event, EventMember::Id);
    // Events about other users are ignored. So is every "user" event while no own id is known,
    // because a record id of 0 never matches a nonzero event id.
    if (id == 0 || id != m_record.id) return;
    const QString name = corvid::eventText(event, EventMember::Name).trimmed();
    // A blank name or a photo id below 1 keeps the stored value, yet tell still receives the
    // event's own photo id, where 0 means none.
    if (!name.isEmpty()) m_record.name = name;
    const qint64 photo = corvid::eventInt64(event, EventMember::PhotoSmallId);
    if (photo >= 1) m_record.photoFileId = photo;
    tell(photo);
}

void OwnAccount::tell(qint64 namedPhoto) {
    OwnUser user;
    user.id = m_record.id;
    user.photoFileId = m_record.photoFileId;
    user.name = m_record.name;
    user.username = m_record.username;
    user.phone = m_record.phone;
    emit changed(user, namedPhoto);
}
