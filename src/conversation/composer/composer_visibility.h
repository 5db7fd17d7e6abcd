#pragma once
// Whether the open chat lets the user write, which shows the composer row (or, in a comment
// thread, the "Join to comment" bar instead).
#include <QString>
#include <QVariantMap>

// Where the open chat stands in the chat list, which holds every chat the user belongs to.
enum class ChatListing {
    Unknown,   // the list holds no rows yet: nothing can be told from it
    Listed,    // the chat is in the list
    Unlisted,  // the list has rows and the chat is not among them
};

// A reported "can_send" of the open chat's information decides, either way. Without one,
// channels hide the composer, and so do groups missing from a loaded chat list (the user is not
// a member: a send would only be refused); every other chat shows it. A group the user does
// belong to that the list has not loaded gets its composer back with its information.
bool composer_visible_for_chat(bool chatOpen, const QString &chatType, const QVariantMap &chatInfo,
                               ChatListing listing);
