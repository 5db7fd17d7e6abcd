#pragma once
// The open chat's side of the chat events: the header's title, the mute state, the other side's
// read mark (also carried by a "chat" row), the chat's details (its type and linked chat, which
// the bubbles' comments rows follow, and the subtitle), joining, a cleared history (the newest
// page again), a chat that went away, and the message list's side of a new message.
//
// Each handler is registered with the context's dispatcher and runs only for an event about
// the open chat. They read what the chat list has made of the same event (its row), so they
// are registered after the chat list's handlers: registerEventHandlers() is called by whoever
// makes both parts, in the order it writes down (InterfaceParts).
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

    void registerEventHandlers();

signals:
    // The chat's details or membership changed: whether the composer shows may change.
    void composerVisibilityMayChange();
    // The open chat was left or deleted.
    void chatGone();

private:
    // Registers handler for type, to run when the event is about the open chat.
    void on(corvid::Event type, void (OpenChatEvents::*handler)(const QVariantMap &));

    void handleChat(const QVariantMap &event);
    void handleTitle(const QVariantMap &event);
    void handleNotify(const QVariantMap &event);
    void handleMuteToggled(const QVariantMap &event);
    void handleReadOutbox(const QVariantMap &event);
    void handleInfo(const QVariantMap &event);
    void handleOnlineCount(const QVariantMap &event);
    void handleJoined(const QVariantMap &event);
    void handleHistoryCleared(const QVariantMap &event);
    void handleGone(const QVariantMap &event);
    void handleMessageNew(const QVariantMap &event);
    // The subtitle and the composer follow the chat's details.
    void showDetails();

    PartContext &m_context;
    OpenChat &m_openChat;
    ChatHeader &m_header;
    MessageListEnd &m_listEnd;
    MessageHistory &m_history;
};
