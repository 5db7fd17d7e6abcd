#pragma once
// The chat search as the controller runs it: its host answers from the chat list and the
// open chat, and the chat list's search button starts it. The chat page's overflow "Search"
// reaches onSearch through the conversation's search opener.
#include "search/chat_search.h"

#include <memory>

class ChatListController;
class ConversationController;

class ChatSearchWiring : private ChatSearch::Host {
public:
    ChatSearchWiring(PartContext &host, ChatListController &chatList, ConversationController &conversation);
    ~ChatSearchWiring();

    ChatSearch &search() { return *m_search; }

private:
    SendResult sendLine(const QString &line) override { return m_host.sendLine(line); }
    void showToast(const QString &text) override { m_host.showToast(text); }
    void appendLog(const QString &text) override { m_host.appendLog(text); }
    bool chatListVisible() const override;
    bool chatPageVisible() const override;
    qint64 currentChatId() const override;
    QList<QVariantMap> chatRows() const override;
    void openChatFromRow(const QVariantMap &row) override;
    void jumpToMessage(qint64 messageId) override;

    PartContext &m_host;
    ChatListController &m_chatList;
    ConversationController &m_conversation;
    std::unique_ptr<ChatSearch> m_search;
};
