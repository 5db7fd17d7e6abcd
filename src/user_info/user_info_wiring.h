#pragma once
// The user information screen as the controller runs it: a sender's avatar in the message list
// opens it, the chat page's back button and a lost login forget the shown user, and the send
// button's answer opens the private chat through the conversation.
#include "user_info/user_info_page.h"

#include <memory>

class ConversationController;

class UserInfoWiring : private UserInfoPage::Host {
public:
    UserInfoWiring(PartContext &host, Look &look, ConversationController &conversation);
    ~UserInfoWiring();

    UserInfoPage &page() { return *m_page; }

private:
    SendResult sendLine(const QString &line) override { return m_host.sendLine(line); }
    void showToast(const QString &text) override { m_host.showToast(text); }
    void appendLog(const QString &text) override { m_host.appendLog(text); }
    void showScreen(bb::cascades::Container *screen) override { m_host.showOnlyScreen(screen); }
    void showChatPage() override;
    void openChatById(qint64 chatId, const QString &title) override;
    QString uiCacheDir() const override { return m_host.dataDir() + QStringLiteral("/ui-cache"); }

    PartContext &m_host;
    ConversationController &m_conversation;
    std::unique_ptr<UserInfoPage> m_page;
};
