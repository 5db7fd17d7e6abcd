#pragma once
// Binds the two attachment rows that sit in the bubble instead of a picture: the voice row
// (play or pause, download spinner, playback progress, duration, time) and the file row
// (file or download icon, name, size, time). It writes the ids the tap handler reads and
// the flags the sizer reads for the icon backgrounds. It asks for no download: a tap does.
#include "messages/message_bind_context.h"
#include "messages/message_item_controls.h"

class MessageAttachmentBinder {
public:
    explicit MessageAttachmentBinder(bool bubblesEnabled) : m_bubblesEnabled(bubblesEnabled) {}

    void bindVoiceRow(const MessageItemControls &c, const MessageBindContext &b) const;
    void bindFileRow(const MessageItemControls &c, const MessageBindContext &b) const;

private:
    bool m_bubblesEnabled;
};
