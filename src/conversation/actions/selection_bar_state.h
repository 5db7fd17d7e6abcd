#pragma once
// The selection bar's three flags and its buttons' brightness from the selected messages'
// properties. Buttons are never disabled: a dimmed one still answers a tap (with a toast).
#include "conversation/actions/message_properties.h"

#include <QList>
#include <functional>

struct SelectionBarState {
    bool canForward = false;         // some selected message can be forwarded
    bool canDelete = false;          // some selected message can be deleted
    bool propertiesMissing = false;  // some selected message has no properties (yet)
    bool replyBright = false;
    bool forwardBright = false;
    bool deleteBright = false;
};

// ids: the selection in ascending order; cached: the properties of an id, or nullptr when none
// are known. active: selection mode is on and a chat is open.
SelectionBarState selection_bar_state(bool active, const QList<qint64> &ids,
                                      const std::function<const MessageProperties *(qint64)> &cached);
