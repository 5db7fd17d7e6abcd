/*
 * Turns a message_properties event into the per-message flag map and reads flags back from it.
 * Each of the seven event members is copied under its propkey name, so a converted map holds every
 * key, while a lookup of a key absent from a map reads false.
 */
#include "conversation/actions/message_properties.h"

#include "event_link/event_fields.h"

MessageProperties message_properties_from_event(const QVariantMap &event) {
    using corvid::EventMember;
    // Holds a reference to the propkey string, which lives for the whole program, so building the
    // table copies no strings.
    struct Flag {
        EventMember member;
        const QString &key;
    };
    const Flag flags[] = {{EventMember::CanBeDeletedOnlyForSelf, propkey::deleteSelf},
                          {EventMember::CanBeDeletedForAllUsers, propkey::deleteAll},
                          {EventMember::CanBeEdited, propkey::edit},
                          {EventMember::CanBeForwarded, propkey::forward},
                          {EventMember::CanBeReplied, propkey::reply},
                          {EventMember::CanBeCopied, propkey::copy},
                          {EventMember::CanBePinned, propkey::pin}};
    MessageProperties props;
    for (const Flag &flag : flags) props.insert(flag.key, corvid::eventBool(event, flag.member));
    return props;
}

bool propertyFlag(const MessageProperties &props, const QString &key) { return props.value(key).toBool(); }

bool propertiesAllowDelete(const MessageProperties &props) {
    // Example: deleteSelf false and deleteAll true still allows delete.
    return propertyFlag(props, propkey::deleteSelf) || propertyFlag(props, propkey::deleteAll);
}
