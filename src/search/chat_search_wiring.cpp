/*
 * Connects one ChatSearch to the app, with the wiring itself as its host. Commands, toasts and
 * logs go to the part context, while visibility, chat rows and the open chat are answered from the
 * chat list and conversation controllers. The chat list's search tap and the conversation's search
 * opener both lead to onSearch.
 */
#include "search/chat_search_wiring.h"

#include "chats/chat_list_controller.h"
#include "conversation/conversation_controller.h"

#include <bb/cascades/container.h>
#include <bb/cascades/datamodel.h>
#include <bb/cascades/gestures.h>

ChatSearchWiring::ChatSearchWiring(PartContext &host, ChatListController &chatList,
                                   ConversationController &conversation)
    : m_host(host), m_chatList(chatList), m_conversation(conversation) {
    m_search = std::make_unique<ChatSearch>(static_cast<ChatSearch::Host &>(*this));
    m_search->registerEventHandlers(m_host);
    m_host.registerLoginResetHandler([this](bool) { m_search->reset(); });
    if (bb::cascades::TapHandler *tap = m_chatList.searchTap())
        QObject::connect(tap, &bb::cascades::TapHandler::tapped, m_search.get(), &ChatSearch::onSearch);
    m_conversation.searchOpener = [this] { m_search->onSearch(); };
}

// The opener captures this, so it is cleared on destruction; otherwise the conversation could call
// into a freed search.
ChatSearchWiring::~ChatSearchWiring() { m_conversation.searchOpener = nullptr; }

bool ChatSearchWiring::chatListVisible() const {
    bb::cascades::Container *screen = m_chatList.screen();
    return screen && screen->isVisible();
}

bool ChatSearchWiring::chatPageVisible() const {
    // The chat page counts as visible only when its container exists and is shown.
    bb::cascades::Container *page = m_conversation.chatScreen().chatScreen;
    return page && page->isVisible();
}

qint64 ChatSearchWiring::currentChatId() const { return m_conversation.openChat().currentChatId; }

QList<QVariantMap> ChatSearchWiring::chatRows() const {
    QList<QVariantMap> out;
    bb::cascades::ArrayDataModel *rows = m_chatList.rows();
    if (!rows) return out;
    out.reserve(rows->size());
    // Each model row is copied out as a map; a missing model gives an empty list.
    for (int i = 0; i < rows->size(); ++i) out.append(rows->value(i).toMap());
    return out;
}

void ChatSearchWiring::openChatFromRow(const QVariantMap &row) { m_conversation.openChatFromRow(row); }

void ChatSearchWiring::jumpToMessage(qint64 messageId) { m_conversation.history().startJump(messageId); }
