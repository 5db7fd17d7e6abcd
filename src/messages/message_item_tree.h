#pragma once
// Builds the control tree of one message row and keeps its controls with the row item.
// Every object name here is what the binders, the sizer and the touch handler rely on
// (message_item_controls.h lists them), and the order in which the controls are made is the
// order in which they are laid out and drawn.
#include "messages/message_control_factory.h"
#include "messages/message_item_controls.h"

class MessageItemTree {
public:
    MessageItemTree(const MessageControlFactory &f, bool bubblesEnabled) : f(f), m_bubblesEnabled(bubblesEnabled) {}

    void build(MessageListItem *item) const;

private:
    void buildSenderColumn(bb::cascades::Container *line) const;
    void buildBubble(bb::cascades::Container *bubbleCol) const;
    void buildSenderLines(bb::cascades::Container *bubble) const;
    void buildReplyBox(bb::cascades::Container *bubble) const;
    void buildInlineRow(bb::cascades::Container *bubble) const;
    void buildMultiColumn(bb::cascades::Container *bubble) const;
    void buildMediaBox(bb::cascades::Container *multi) const;
    void buildVoiceRow(bb::cascades::Container *multi) const;
    void buildFileRow(bb::cascades::Container *multi) const;
    void buildTextTimeRow(bb::cascades::Container *multi) const;
    void buildComments(bb::cascades::Container *bubbleCol) const;
    void buildReactions(bb::cascades::Container *bubbleCol) const;

    const MessageControlFactory &f;
    bool m_bubblesEnabled;
};
