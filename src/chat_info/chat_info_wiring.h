#pragma once
// The chat information screen as the controller runs it: its host answers from the open chat,
// the chat list, the shared tables and the chat actions, the chat page's avatar opens it,
// and a lost login empties it. The taps on shared items are logged until the viewers and the
// file operations have parts of their own (openers below).
#include "chat_info/chat_info_page.h"
#include "ui_kit/value_maps.h"

#include <functional>
#include <memory>

class ChatListController;
class ConversationController;

class ChatInfoWiring : private ChatInfoPage::Host {
public:
    ChatInfoWiring(PartContext &host, Look &look, ChatListController &chatList, ConversationController &conversation);
    ~ChatInfoWiring();

    ChatInfoPage &page() { return *m_page; }

    // What a tapped shared item opens; each is logged when not set.
    std::function<void(const QString &path, qint64 fileId, int w, int h)> photoOpener, videoOpener;
    std::function<void(const QString &path, qint64 fileId, const QString &name)> fileOpener;
    std::function<void(const QString &url)> webLinkOpener;

private:
    // The photo and video grids, the documents and the links lists draw their rows.
    void attachSharedItemProviders(float scale);

    SendResult sendLine(const QString &line) override { return m_host.sendLine(line); }
    void showToast(const QString &text) override { m_host.showToast(text); }
    void appendLog(const QString &text) override { m_host.appendLog(text); }
    qint64 currentChatId() const override;
    bool openChatRow(QVariantMap *row) const override;
    QVariantMap chatInfo(qint64 chatId) const override;
    void showScreen(bb::cascades::Container *screen) override { m_host.showOnlyScreen(screen); }
    void showChatPage() override;
    void confirmChatAction(const QString &action) override;
    void copyToClipboard(const QString &text) override;
    QString uiCacheDir() const override { return m_host.dataDir() + QStringLiteral("/ui-cache"); }
    QString mediaPath(qint64 fileId) const override;
    void openPhoto(const QString &path, qint64 fileId, int w, int h) override;
    void openVideo(const QString &path, qint64 fileId, int w, int h) override;
    void openFile(const QString &path, qint64 fileId, const QString &name) override;
    void openWebLink(const QString &url) override;

    PartContext &m_host;
    ChatListController &m_chatList;
    ConversationController &m_conversation;
    std::unique_ptr<ChatInfoPage> m_page;
};
