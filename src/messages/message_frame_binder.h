#pragma once
// Binds the frame around a message: the selection highlight, the reply box, the sender
// column (name, "Forwarded", avatar picture or letter), the side the row sits on, the
// bubble's background and padding, the comments button of a channel post and the reaction
// chips. The rounded bubble picture itself is painted by the row sizer once the bubble has
// a size; until then the bubble shows its flat colour.
#include "messages/message_bind_context.h"
#include "messages/message_item_controls.h"

class MessageFrameBinder {
public:
    explicit MessageFrameBinder(bool bubblesEnabled) : m_bubblesEnabled(bubblesEnabled) {}

    void bind(const MessageItemControls &c, const MessageBindContext &b) const;
    void bindReactions(const MessageItemControls &c, const MessageBindContext &b) const;

private:
    void bindBubble(const MessageItemControls &c, const MessageBindContext &b) const;

    bool m_bubblesEnabled;
};
