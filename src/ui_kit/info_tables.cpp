#include "ui_kit/info_tables.h"

#include "ui_kit/part_context.h"
#include "ui_kit/user_status_text.h"

namespace {

const QString kChatId = QStringLiteral("chat_id");
const QString kPeerUserId = QStringLiteral("peer_user_id");

}  // namespace

InfoTables::InfoTables(PartContext &context, Clock clock) : m_clock(std::move(clock)) {
    if (!m_clock) m_clock = [] { return QDateTime::currentDateTime(); };
    const auto on = [this, &context](corvid::Event type, void (InfoTables::*handler)(const QVariantMap &)) {
        context.registerEventHandler(type, [this, handler](const QVariantMap &event) { (this->*handler)(event); });
    };
    on(corvid::Event::ChatInfo, &InfoTables::handleChatInfo);
    on(corvid::Event::ChatOnlineCount, &InfoTables::handleChatOnlineCount);
    on(corvid::Event::ChatJoined, &InfoTables::handleChatJoined);
    on(corvid::Event::User, &InfoTables::handleUser);
    on(corvid::Event::UserInfo, &InfoTables::handleUserInfo);
    context.registerLoginResetHandler([this](bool realLogout) { forgetLogin(realLogout); });
}

qint64 InfoTables::peerUserIdOfChat(qint64 chatId) const { return rowInt(chatInfo(chatId), kPeerUserId); }

qint64 InfoTables::chatIdOfPeer(qint64 userId) const {
    if (userId < 1) return 0;
    for (auto it = m_chatInfo.cbegin(); it != m_chatInfo.cend(); ++it)
        if (rowInt(it.value(), kPeerUserId) == userId) return it.key();
    return 0;
}

void InfoTables::handleChatInfo(const QVariantMap &event) {
    const qint64 chatId = eventInt64(event, kChatId);
    if (chatId == 0) return;
    QVariantMap info = chatInfo(chatId);
    for (const char *key : {"about", "username", "link", "phone"}) {
        const QString name = QString::fromLatin1(key);
        if (event.contains(name)) info.insert(name, eventText(event, name));
    }
    for (const char *key : {"member_count", "linked_chat_id", "is_member", "can_send", "available_reactions"}) {
        const QString name = QString::fromLatin1(key);
        if (event.contains(name)) info.insert(name, event.value(name));
    }
    if (event.contains(QStringLiteral("user_id"))) info.insert(kPeerUserId, event.value(QStringLiteral("user_id")));
    if (event.contains(QStringLiteral("available_reactions_all")))
        info.insert(QStringLiteral("available_reactions_all"),
                    eventBool(event, QStringLiteral("available_reactions_all")));
    m_chatInfo.insert(chatId, info);
}

void InfoTables::handleChatOnlineCount(const QVariantMap &event) {
    const qint64 chatId = eventInt64(event, kChatId);
    if (chatId == 0) return;
    QVariantMap info = chatInfo(chatId);
    info.insert(QStringLiteral("online_count"), eventInt64(event, QStringLiteral("count")));
    m_chatInfo.insert(chatId, info);
}

void InfoTables::handleChatJoined(const QVariantMap &event) {
    const qint64 chatId = eventInt64(event, kChatId);
    if (chatId == 0) return;
    QVariantMap info = chatInfo(chatId);
    info.insert(QStringLiteral("is_member"), true);
    m_chatInfo.insert(chatId, info);
}

void InfoTables::handleUser(const QVariantMap &event) {
    const qint64 userId = eventInt64(event, rowkey::id);
    if (userId < 1) return;
    const QString statusType = eventText(event, QStringLiteral("status_type"));
    if (statusType.isEmpty()) return;
    const QString text =
        format_user_status_text(statusType, eventInt64(event, QStringLiteral("was_online")), m_clock());
    if (!text.isEmpty()) m_statusTexts.insert(userId, text);
}

void InfoTables::handleUserInfo(const QVariantMap &event) {
    const qint64 userId = eventInt64(event, QStringLiteral("user_id"));
    if (userId < 1) return;
    QVariantMap info = userInfo(userId);
    for (const char *key : {"name", "username", "phone", "about"}) {
        const QString name = QString::fromLatin1(key);
        if (event.contains(name)) info.insert(name, eventText(event, name));
    }
    m_userInfo.insert(userId, info);
}

void InfoTables::forgetLogin(bool realLogout) {
    m_chatInfo.clear();
    if (!realLogout) return;
    m_userInfo.clear();
    m_statusTexts.clear();
}
