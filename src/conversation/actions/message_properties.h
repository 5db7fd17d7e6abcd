#pragma once
// What the user may do with one message of the open chat, as the backend's
// "message_properties" answer tells it: seven flags, kept per message id. A missing key, and
// the map of a message without an answer, read as false.
#include "ui_kit/value_maps.h"

#include <QString>
#include <QVariantMap>

namespace propkey {
inline const QString deleteSelf = QStringLiteral("can_be_deleted_only_for_self");
inline const QString deleteAll = QStringLiteral("can_be_deleted_for_all_users");
inline const QString edit = QStringLiteral("can_be_edited");
inline const QString forward = QStringLiteral("can_be_forwarded");
inline const QString reply = QStringLiteral("can_be_replied");
inline const QString copy = QStringLiteral("can_be_copied");
inline const QString pin = QStringLiteral("can_be_pinned");
}  // namespace propkey

using MessageProperties = QVariantMap;

// The seven flags of a "message_properties" event; absent members are false.
MessageProperties message_properties_from_event(const QVariantMap &event);
bool propertyFlag(const MessageProperties &props, const QString &key);
// Deletable for the user alone or for everyone.
bool propertiesAllowDelete(const MessageProperties &props);
