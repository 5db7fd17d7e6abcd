#pragma once
// The per-chat and per-user information that several screens show, filled from the events that
// carry it and read by every part through its context:
// - ChatInfoMap: "chat_info" (details, member count, linked chat, peer user, reactions),
//   "chat_online_count", "chat_joined" (now a member);
// - UserInfoMap: "user_info" (name, user name, phone, about);
// - the users' status texts ("online", "last seen at 14:05", ...) of "user" events.
// No part writes these tables; each keeps what it needs to draw and asks here. The handlers
// run before any part's, so a part that reacts to the same event reads the table already
// updated. A lost login forgets the chats' details; a real logout (another account may log in
// next) forgets the users too.
#include "ui_kit/value_maps.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariantMap>

#include <functional>

class PartContext;

class InfoTables {
public:
    // The clock of the status texts ("last seen at ..." for today); tests fix it.
    using Clock = std::function<QDateTime()>;

    explicit InfoTables(PartContext &context, Clock clock = {});

    // A copy of the entry; an empty map for an id without one.
    QVariantMap chatInfo(qint64 chatId) const { return tableMap(m_chatInfo, chatId); }
    QVariantMap userInfo(qint64 userId) const { return tableMap(m_userInfo, userId); }
    // The status text of the user's last "user" event with a status this client shows.
    QString userStatusText(qint64 userId) const { return m_statusTexts.value(userId); }
    const QHash<qint64, QString> &userStatusTexts() const { return m_statusTexts; }
    // The private chat's peer ("peer_user_id" of its details; 0 when unknown), and the private
    // chat of a peer (0 when none is known).
    qint64 peerUserIdOfChat(qint64 chatId) const;
    qint64 chatIdOfPeer(qint64 userId) const;

    void handleChatInfo(const QVariantMap &event);
    void handleChatOnlineCount(const QVariantMap &event);
    void handleChatJoined(const QVariantMap &event);
    void handleUser(const QVariantMap &event);
    void handleUserInfo(const QVariantMap &event);
    // The previous account's chats: their details go (the chat list is emptied too).
    void forgetChats() { m_chatInfo.clear(); }

private:
    void forgetLogin(bool realLogout);

    Clock m_clock;
    IdMapTable m_chatInfo;
    IdMapTable m_userInfo;
    QHash<qint64, QString> m_statusTexts;
};
