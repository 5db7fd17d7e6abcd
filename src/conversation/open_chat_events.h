#pragma once
// The chat list's events about the open chat, after the list has handled them
// (ChatListController::openChatEvent): the header's title, the mute state, the other side's
// read mark (also carried by a "chat" row), the chat's details (its type and linked chat,
// which the bubbles' comments rows follow, and the subtitle), joining, a cleared history (the
// newest page again), a chat that went away, and the rows' side of a new message.
#include "ui_kit/open_chat.h"
#include "ui_kit/part_context.h"

#include <QObject>
#include <QVariantMap>

class ChatHeader;
class MessageHistory;
class MessageListEnd;

class OpenChatEvents : public QObject {
    Q_OBJECT
public:
    OpenChatEvents(PartContext &context, OpenChat &openChat, ChatHeader &header, MessageListEnd &listEnd,
                   MessageHistory &history);

    void handle(corvid::Event type, const QVariantMap &event);

signals:
    // The chat's details or membership changed: whether the composer shows may change.
    void composerVisibilityMayChange();
    // The open chat was left or deleted.
    void chatGone();

private:
    void handleTitle(const QVariantMap &event);
    void handleNotify(const QVariantMap &event);
    void handleMuteToggled(const QVariantMap &event);
    void handleReadOutbox(const QVariantMap &event);
    void handleInfo(corvid::Event type, const QVariantMap &event);
    void handleJoined();

    PartContext &m_context;
    OpenChat &m_openChat;
    ChatHeader &m_header;
    MessageListEnd &m_listEnd;
    MessageHistory &m_history;
};
