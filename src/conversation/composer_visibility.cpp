/*
 * Decides whether the composer shows from a ComposerChat: a reported "can_send" first, then the
 * chat type, then the group's place in the chat list.
 */
#include "conversation/composer_visibility.h"

#include "ui_main/value_maps.h"

bool composer_shown_for_chat(const ComposerChat &chat) {
    const QString canSend = QStringLiteral("can_send");
    if (chat.chatOpen && chat.chatInfo.contains(canSend)) return eventBool(chat.chatInfo, canSend);
    if (chat.chatType == QLatin1String("channel")) return false;
    if (chat.chatType == QLatin1String("basic_group") || chat.chatType == QLatin1String("supergroup"))
        return !(chat.chatOpen && !chat.chatListEmpty && !chat.inChatList);
    return true;
}
