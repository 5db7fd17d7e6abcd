#include "conversation/actions/message_properties.h"

MessageProperties message_properties_from_event(const QVariantMap &event) {
    MessageProperties props;
    for (const QString *key : {&propkey::deleteSelf, &propkey::deleteAll, &propkey::edit, &propkey::forward,
                               &propkey::reply, &propkey::copy, &propkey::pin})
        props.insert(*key, eventBool(event, *key));
    return props;
}

bool propertyFlag(const MessageProperties &props, const QString &key) { return props.value(key).toBool(); }

bool propertiesAllowDelete(const MessageProperties &props) {
    return propertyFlag(props, propkey::deleteSelf) || propertyFlag(props, propkey::deleteAll);
}
