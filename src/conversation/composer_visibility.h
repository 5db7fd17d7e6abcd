#pragma once
// Whether the open chat lets the user write: the rule that shows the composer or, in a
// comment thread the user may not write in, the "Join to comment" bar instead.
#include <QString>
#include <QVariantMap>

struct ComposerChat {
    QString chatType;           // the open chat's type; empty when none
    bool chatOpen = false;      // a chat is open
    bool chatListEmpty = true;  // the chat list has no rows (not loaded yet)
    bool inChatList = false;    // the open chat has a row in the chat list
    QVariantMap chatInfo;       // its ChatInfoMap entry
};

// Channels: no; groups: only when the chat list holds the chat (the user is a member) or is
// not loaded; others: yes. A reported "can_send" decides instead, either way.
bool composer_shown_for_chat(const ComposerChat &chat);
