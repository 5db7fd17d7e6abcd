/*
 * Decides whether the composer shows for a chat, checking the open chat's "can_send" first, then
 * the chat type and the group's place in the chat list.
 */
#include "conversation/composer/composer_visibility.h"

#include "ui_kit/value_maps.h"

bool composer_visible_for_chat(bool chatOpen, const QString &chatType, const QVariantMap &chatInfo,
                               ChatListing listing) {
    const QString canSend = QStringLiteral("can_send");
    // The reported value only counts while a chat is open.
    if (chatOpen && chatInfo.contains(canSend)) return valueBool(chatInfo, canSend);
    if (chatType == QLatin1String("channel")) return false;
    const bool group = chatType == QLatin1String("basic_group") || chatType == QLatin1String("supergroup");
    // A supergroup that is open with the listing Unknown is still shown.
    return !(group && chatOpen && listing == ChatListing::Unlisted);
}
