#pragma once
// Binds the words of a message row: the one-line inline text or the text block with its
// links, the time labels, and the send status icon of an outgoing message on the line where
// its time is (the text row, the voice row or the file row).
#include "messages/message_bind_context.h"
#include "messages/message_item_controls.h"

class MessageTextBinder {
public:
    explicit MessageTextBinder(bool bubblesEnabled) : m_bubblesEnabled(bubblesEnabled) {}

    void bindTexts(const MessageItemControls &c, const MessageBindContext &b) const;
    void bindStatus(const MessageItemControls &c, const MessageBindContext &b) const;

private:
    bool m_bubblesEnabled;
};
