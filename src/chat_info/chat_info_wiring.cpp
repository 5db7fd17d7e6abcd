/*
 * Adapts the chat information page to the rest of the program: this object is the page's host, and
 * it answers each of the page's questions by forwarding to the part context, the conversation
 * controller, the chat list or the clipboard. The constructor builds the page, gives its shared
 * photo, video, document and link lists their cell providers, and then registers the page's event
 * handlers, so each later hook has a page to reach. Arrived files, a login reset and a tap on the
 * chat page's avatar are routed to the page for as long as it lives. Taps on shared items go to
 * the public openers when they are set and are logged otherwise.
 */
#include "chat_info/chat_info_wiring.h"

#include "chats/chat_list_controller.h"
#include "chats/chat_list_model.h"
#include "conversation/chat_actions/chat_actions.h"
#include "conversation/conversation_controller.h"
#include "conversation/conversation_extras.h"
#include "chat_info/shared_item_texts.h"
#include "chat_info/shared_list_providers.h"
#include "chat_info/shared_media_grid_provider.h"
#include "ui_kit/file_transfers.h"
#include "ui_kit/info_tables.h"
#include "ui_kit/look.h"

#include <bb/cascades/container.h>
#include <bb/cascades/datamodel.h>
#include <bb/cascades/gestures.h>
#include <bb/cascades/label.h>
#include <bb/system/Clipboard>

ChatInfoWiring::ChatInfoWiring(PartContext &host, Look &look, ChatListController &chatList,
                               ConversationController &conversation)
    : m_host(host), m_chatList(chatList), m_conversation(conversation) {
    // The page gets this object as its host through the private base. It must be created first,
    // because every later step reaches it through m_page.
    m_page = std::make_unique<ChatInfoPage>(static_cast<ChatInfoPage::Host &>(*this), look, m_host.appDir());
    attachSharedItemProviders(look.uiScale());
    m_page->registerEventHandlers(m_host);
    // An arrived file fills the shared rows that show it, which redraws their cells.
    QObject::connect(&m_host.files(), &FileTransfers::arrived, m_page.get(),
                     [this](qint64 fileId, const QString &path) {
                         // An arrived file id can belong to a photo, a video or a document row, so
                         // all three shared models are searched. Rows that already hold the path
                         // are left unchanged.
                         for (SharedKind kind : {SharedKind::Photo, SharedKind::Video, SharedKind::File})
                             set_shared_media_path(m_page->sharedModel(kind), fileId, path);
                     });
    // The handler ignores its flag, so every login reset empties the page.
    m_host.registerLoginResetHandler([this](bool) { m_page->reset(); });
    // When the chat screen has no avatar tap handler, nothing is connected here.
    if (bb::cascades::TapHandler *tap = m_conversation.chatScreen().avatarTap)
        QObject::connect(tap, &bb::cascades::TapHandler::tapped, m_page.get(), &ChatInfoPage::onOpenChatInfo);
}

ChatInfoWiring::~ChatInfoWiring() = default;

void ChatInfoWiring::attachSharedItemProviders(float scale) {
    ChatInfoScreen &controls = m_page->controls();
    for (SharedKind kind : {SharedKind::Photo, SharedKind::Video}) {
        // Each provider is parented to the page, so it is deleted with the page. Photos and videos
        // each get their own grid instance.
        auto *grid = new SharedMediaGridItemProvider(scale, m_page.get());
        // A missing picture goes to the back of the media download queue.
        QObject::connect(grid, &SharedMediaGridItemProvider::downloadRequested, m_page.get(),
                         [this](long long fileId) { m_host.files().wantMedia(fileId); });
        controls.setSharedItemProvider(kind, grid);
    }
    controls.setSharedItemProvider(SharedKind::File, new SharedFileItemProvider(scale, m_page.get()));
    auto *links = new SharedLinkItemProvider(scale, m_page.get());
    QObject::connect(links, &SharedLinkItemProvider::webLinkActivated, m_page.get(),
                     [this](const QString &url) { openWebLink(url); });
    controls.setSharedItemProvider(SharedKind::Link, links);
}

qint64 ChatInfoWiring::currentChatId() const { return m_conversation.openChat().currentChatId; }

// Returns true with a copy of the open chat's chat-list row, or false with a row built from the
// open chat's own state.
bool ChatInfoWiring::openChatRow(QVariantMap *row) const {
    const OpenChat &chat = m_conversation.openChat();
    ChatListModel *model = m_chatList.model();
    // Example: with no open chat (id 0) or no list model, the index is -1 and the fallback row
    // below is used.
    const int index = model && chat.currentChatId != 0 ? model->findChatIndexById(chat.currentChatId) : -1;
    bb::cascades::ArrayDataModel *rows = m_chatList.rows();
    // The index is also checked against the row array's size, because the model and the row array
    // are read separately.
    if (index >= 0 && rows && index < rows->size()) {
        *row = rows->value(index).toMap();
        return true;
    }
    // The fallback still gives the page a title, a chat type and a mute state. The false return
    // tells the caller that the chat has no list row.
    bb::cascades::Label *title = m_conversation.chatScreen().chatTitleLabel;
    *row = {{rowkey::id, textInt(chat.currentChatId)},
            {rowkey::title, title ? title->text() : QString()},
            {rowkey::chatType, chat.currentChatType},
            {rowkey::mutedKnown, textBool(chat.currentChatMutedKnown)},
            {rowkey::muted, textBool(chat.currentChatMuted)}};
    return false;
}

void ChatInfoWiring::showChatPage() { m_host.showOnlyScreen(m_conversation.chatScreen().chatScreen); }

void ChatInfoWiring::confirmChatAction(const QString &action) {
    m_conversation.extras().chatActions().confirmChatAction(action);
}

void ChatInfoWiring::copyToClipboard(const QString &text) {
    // Clearing first leaves the plain-text copy as the clipboard's only content.
    bb::system::Clipboard clipboard;
    clipboard.clear();
    clipboard.insert(QStringLiteral("text/plain"), text.toUtf8());
}

QVariantMap ChatInfoWiring::chatInfo(qint64 chatId) const { return m_host.infoTables().chatInfo(chatId); }

QString ChatInfoWiring::mediaPath(qint64 fileId) const { return m_host.files().mediaPath(fileId); }

void ChatInfoWiring::openPhoto(const QString &path, qint64 fileId, int w, int h) {
    // Returning the opener's void result ends the method, so a tap is logged only when no opener
    // is set. The three methods below follow the same pattern.
    if (photoOpener) return photoOpener(path, fileId, w, h);
    m_host.appendLog(QStringLiteral("ui: shared photo tapped file_id=%1\n").arg(fileId));
}

void ChatInfoWiring::openVideo(const QString &path, qint64 fileId, int w, int h) {
    if (videoOpener) return videoOpener(path, fileId, w, h);
    m_host.appendLog(QStringLiteral("ui: shared video tapped file_id=%1\n").arg(fileId));
}

void ChatInfoWiring::openFile(const QString &path, qint64 fileId, const QString &name) {
    if (fileOpener) return fileOpener(path, fileId, name);
    m_host.appendLog(QStringLiteral("ui: shared file tapped file_id=%1\n").arg(fileId));
}

void ChatInfoWiring::openWebLink(const QString &url) {
    if (webLinkOpener) return webLinkOpener(url);
    m_host.appendLog(QStringLiteral("ui: shared link tapped\n"));
}
