/*
 * Builds the chat header's subtitle from the chat type and the chat's info map. Any other chat
 * type, and any count below 1, leaves the subtitle empty.
 */
#include "conversation/chat_subtitle.h"

namespace {
// ChatInfoMap values are kept as the event decoded them; a missing one reads as 0.
qint64 info_int(const QVariantMap &info, const char *key) { return valueInt64(info, QString::fromLatin1(key)); }
}  // namespace

QString chat_header_subtitle(const QString &chatType, const QVariantMap &chatInfo,
                             const QHash<qint64, QString> &userStatusTexts) {
    QString text;
    if (chatType == QLatin1String("private") || chatType == QLatin1String("secret")) {
        const qint64 peer = info_int(chatInfo, "peer_user_id");
        // A peer id below 1, or a peer with no status text in the hash, leaves the subtitle empty.
        if (peer >= 1) text = userStatusTexts.value(peer);
    } else if (chatType == QLatin1String("basic_group") || chatType == QLatin1String("supergroup")) {
        const qint64 members = info_int(chatInfo, "member_count");
        const qint64 online = info_int(chatInfo, "online_count");
        if (members >= 1) {
            text = QStringLiteral("%1 members").arg(members);
            // The online count is added only after a member count: 12 members and 3 online read
            // "12 members, 3 online".
            if (online >= 1) text += QStringLiteral(", %1 online").arg(online);
        }
    } else if (chatType == QLatin1String("channel")) {
        const qint64 members = info_int(chatInfo, "member_count");
        if (members >= 1) text = QStringLiteral("%1 subscribers").arg(members);
    }
    return text.trimmed();
}
