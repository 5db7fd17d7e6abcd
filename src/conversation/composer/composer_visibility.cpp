#include "conversation/composer/composer_visibility.h"

#include "ui_kit/value_maps.h"

bool composer_visible_for_chat(bool chatOpen, const QString &chatType, const QVariantMap &chatInfo) {
    const QString canSend = QStringLiteral("can_send");
    if (chatOpen && chatInfo.contains(canSend)) return valueBool(chatInfo, canSend);
    return chatType != QLatin1String("channel");
}
