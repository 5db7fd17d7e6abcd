/*
 * Keeps three tables, updated by handlers the constructor registers on the part context for five
 * event types, plus a login-reset handler. The tables are chat details by chat id, user details by
 * user id, and status texts by user id. The chat and user-info handlers take a copy of the current
 * entry, add what the event carries and store the whole entry back, so a later event lacking a
 * member keeps the earlier value. Status texts are formed against the injected clock. chatIdOfPeer
 * answers by scanning the chat table for a stored peer id.
 */
#include "ui_kit/info_tables.h"

#include "event_link/event_fields.h"
#include "ui_kit/part_context.h"
#include "ui_kit/user_status_text.h"

namespace {

// The chat's peer user id is stored under this key, not under the user-id member's own name.
const QString kPeerUserId = QStringLiteral("peer_user_id");

}  // namespace

InfoTables::InfoTables(PartContext &context, Clock clock) : m_clock(std::move(clock)) {
    // An empty clock becomes the current local time, so m_clock is always callable.
    if (!m_clock) m_clock = [] { return QDateTime::currentDateTime(); };
    // The registered lambdas capture this, so the context must not call them after this object is
    // destroyed; context itself is used only while constructing.
    const auto on = [this, &context](corvid::Event type, void (InfoTables::*handler)(const QVariantMap &)) {
        context.registerEventHandler(type, [this, handler](const QVariantMap &event) { (this->*handler)(event); });
    };
    on(corvid::Event::ChatInfo, &InfoTables::handleChatInfo);
    on(corvid::Event::ChatOnlineCount, &InfoTables::handleChatOnlineCount);
    on(corvid::Event::ChatJoined, &InfoTables::handleChatJoined);
    on(corvid::Event::User, &InfoTables::handleUser);
    on(corvid::Event::UserInfo, &InfoTables::handleUserInfo);
    // A lost login always drops chat details; users and status texts go only on a real logout.
    context.registerLoginResetHandler([this](bool realLogout) { forgetLogin(realLogout); });
}

// Reads the stored peer id from a copy of the chat's entry.
qint64 InfoTables::peerUserIdOfChat(qint64 chatId) const { return rowInt(chatInfo(chatId), kPeerUserId); }

qint64 InfoTables::chatIdOfPeer(qint64 userId) const {
    // Ids below 1 are answered at once. Otherwise it makes a linear scan, and since QHash order is
    // unspecified, which chat is returned is not fixed when two chats name the same peer.
    if (userId < 1) return 0;
    for (auto it = m_chatInfo.cbegin(); it != m_chatInfo.cend(); ++it)
        if (rowInt(it.value(), kPeerUserId) == userId) return it.key();
    return 0;
}

namespace {

using corvid::EventMember;

// The table's key for a member: the member's own name.
QString keyOf(EventMember member) {
    // Converted with the view's explicit length, so no terminating null is needed.
    const std::string_view name = corvid::event_member_name(member);
    return QString::fromLatin1(name.data(), int(name.size()));
}

// Copies the members the event carries into the entry: texts as texts, the rest as they came.
void copyMembers(const QVariantMap &event, QVariantMap &info, std::initializer_list<EventMember> texts,
                 std::initializer_list<EventMember> values = {}) {
    // Members the event lacks are left as they were in the entry.
    for (EventMember member : texts)
        if (corvid::eventHas(event, member)) info.insert(keyOf(member), corvid::eventText(event, member));
    for (EventMember member : values)
        if (corvid::eventHas(event, member)) info.insert(keyOf(member), event.value(keyOf(member)));
}

}  // namespace

void InfoTables::handleChatInfo(const QVariantMap &event) {
    const qint64 chatId = corvid::eventInt64(event, EventMember::ChatId);
    // An event whose chat id reads 0 is dropped.
    if (chatId == 0) return;
    QVariantMap info = chatInfo(chatId);
    copyMembers(event, info, {EventMember::About, EventMember::Username, EventMember::Phone},
                {EventMember::MemberCount, EventMember::LinkedChatId, EventMember::IsMember, EventMember::CanSend,
                 EventMember::AvailableReactions});
    // Stored under "peer_user_id", the key that peerUserIdOfChat and chatIdOfPeer read.
    if (corvid::eventHas(event, EventMember::UserId)) info.insert(kPeerUserId, event.value(keyOf(EventMember::UserId)));
    // Stored as a converted bool rather than as the raw value.
    if (corvid::eventHas(event, EventMember::AvailableReactionsAll))
        info.insert(keyOf(EventMember::AvailableReactionsAll),
                    corvid::eventBool(event, EventMember::AvailableReactionsAll));
    // Replaces the whole entry with the merged copy.
    m_chatInfo.insert(chatId, info);
}

void InfoTables::handleChatOnlineCount(const QVariantMap &event) {
    const qint64 chatId = corvid::eventInt64(event, EventMember::ChatId);
    if (chatId == 0) return;
    QVariantMap info = chatInfo(chatId);
    // The count is read as 32-bit and widened to qint64 under the literal key "online_count".
    info.insert(QStringLiteral("online_count"), qint64(corvid::eventInt32(event, EventMember::Count)));
    m_chatInfo.insert(chatId, info);
}

void InfoTables::handleChatJoined(const QVariantMap &event) {
    const qint64 chatId = corvid::eventInt64(event, EventMember::ChatId);
    if (chatId == 0) return;
    QVariantMap info = chatInfo(chatId);
    // Only membership changes; the other details wait for the next chat-info event.
    info.insert(keyOf(EventMember::IsMember), true);
    m_chatInfo.insert(chatId, info);
}

void InfoTables::handleUser(const QVariantMap &event) {
    const qint64 userId = corvid::eventInt64(event, EventMember::Id);
    // Ignores ids below 1 and events without a status type.
    if (userId < 1) return;
    const QString statusType = corvid::eventText(event, EventMember::StatusType);
    if (statusType.isEmpty()) return;
    const QString text =
        format_user_status_text(statusType, corvid::eventInt64(event, EventMember::WasOnline), m_clock());
    // An empty text (a status this client does not show) keeps the previous text.
    if (!text.isEmpty()) m_statusTexts.insert(userId, text);
}

void InfoTables::handleUserInfo(const QVariantMap &event) {
    const qint64 userId = corvid::eventInt64(event, EventMember::UserId);
    if (userId < 1) return;
    QVariantMap info = userInfo(userId);
    // These members are all stored as texts.
    copyMembers(event, info, {EventMember::Name, EventMember::Username, EventMember::Phone, EventMember::About});
    m_userInfo.insert(userId, info);
}

void InfoTables::forgetLogin(bool realLogout) {
    m_chatInfo.clear();
    if (!realLogout) return;
    m_userInfo.clear();
    m_statusTexts.clear();
}
