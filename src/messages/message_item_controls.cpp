/*
 * Builds a row's control set with a single walk that indexes descendants by object name and then
 * casts each listed name to its class. The provider's own row items already carry their set, and
 * any other item falls back to this walk.
 */
#include "messages/message_item_controls.h"

#include <QHash>

using namespace bb::cascades;

MessageItemControls MessageItemControls::findIn(const QObject *item) {
    MessageItemControls c;
    if (!item) return c;
    // First object of each name in a depth-first walk; chip labels are taken per chip below.
    QHash<QString, QObject *> byName;
    const QList<QObject *> all = item->findChildren<QObject *>();
    for (QObject *o : all) {
        const QString name = o->objectName();
        if (!name.isEmpty() && !byName.contains(name)) byName.insert(name, o);
    }
#define MESSAGE_ITEM_CONTROL_FIND(type, member, name) \
    c.member = qobject_cast<bb::cascades::type *>(byName.value(QStringLiteral(name)));
    // An object whose class is not the listed one casts to null, so its member stays null.
    MESSAGE_ITEM_NAMED_CONTROLS(MESSAGE_ITEM_CONTROL_FIND)
#undef MESSAGE_ITEM_CONTROL_FIND
    for (int i = 0; i < int(c.chips.size()); ++i) {
        c.chips[i] = qobject_cast<Container *>(byName.value(QStringLiteral("msg_reaction_chip_%1").arg(i)));
        // Each chip's label is looked up inside that chip, because all chips share one label name
        // and the table holds only the first.
        c.chipLabels[i] =
            c.chips[i] ? c.chips[i]->findChild<Label *>(QStringLiteral("msg_reaction_chip_lbl")) : nullptr;
    }
    return c;
}

MessageItemControls message_item_controls(VisualNode *item) {
    if (auto *own = qobject_cast<MessageListItem *>(item)) return own->controls;
    return MessageItemControls::findIn(item);
}

MessageListItem *message_item_of(QObject *control) {
    // The walk starts at the control itself and climbs through its parents.
    for (QObject *o = control; o; o = o->parent())
        if (auto *item = qobject_cast<MessageListItem *>(o)) return item;
    return nullptr;
}
