// The chat and user information screens and the two searches: their creation and the
// connections of their signals to the conversation, the chat list, the files and the links.
// Where the other parts do not offer the contract's signal or slot yet, their current public
// members stand in for it (marked "until").
#include "app/controller.h"

#include "chat_info/chat_info_page.h"
#include "chats/chat_list_controller.h"
#include "conversation/chat_actions/chat_actions.h"
#include "conversation/conversation_controller.h"
#include "conversation/conversation_extras.h"
#include "conversation/history/message_history.h"
#include "files/files_part.h"
#include "links/invocations.h"
#include "messages/message_item_provider.h"
#include "search/chat_search.h"
#include "user_info/user_info_page.h"

#include <bb/cascades/gestures.h>
#include <bb/cascades/label.h>

void DuVezudOzoda::createInfoParts() {
    m_chatInfoPart = std::make_unique<ChatInfoPage>(*this);
    m_userInfoPart = std::make_unique<UserInfoPage>(*this);
    m_searchPart = std::make_unique<ChatSearch>(*this);
}

void DuVezudOzoda::connectInfoParts() {
    using bb::cascades::TapHandler;
    ConversationController *conversation = m_conversationPart.get();
    ChatInfoPage *chatInfo = m_chatInfoPart.get();
    UserInfoPage *userInfo = m_userInfoPart.get();
    ChatSearch *search = m_searchPart.get();

    // The chat page's avatar opens the chat information (until the conversation's
    // chatInfoRequested()); the page's title stands in for a chat without a list row.
    if (TapHandler *tap = conversation->chatScreen().avatarTap)
        connect(tap, &TapHandler::tapped, chatInfo, [conversation, chatInfo] {
            const bb::cascades::Label *title = conversation->chatScreen().chatTitleLabel;
            chatInfo->onOpenChatInfo(title ? title->text() : QString());
        });
    // The chat actions are confirmed and sent by the conversation's (until its
    // confirmChatAction slot).
    connect(chatInfo, &ChatInfoPage::chatActionRequested, conversation,
            [conversation](const QString &action) { conversation->extras().chatActions().confirmChatAction(action); });
    // Shared items open as the message rows' do; links as those in message bubbles.
    FilesPart *files = m_filesPart.get();
    connect(chatInfo, &ChatInfoPage::photoOpenRequested, files, &FilesPart::onMediaViewerRequested);
    connect(chatInfo, &ChatInfoPage::videoOpenRequested, files, &FilesPart::onVideoTapped);
    connect(chatInfo, &ChatInfoPage::fileOpenRequested, files, &FilesPart::onFileTapped);
    connect(chatInfo, &ChatInfoPage::webLinkOpenRequested, m_linksPart.get(), &Invocations::onWebLinkActivated);

    // A sender's avatar in the message list opens the user information.
    if (MessageItemProvider *provider = conversation->messageItemProvider())
        connect(provider, &MessageItemProvider::senderAvatarTapped, userInfo, &UserInfoPage::onSenderAvatarTapped);
    // Back to the chat list forgets the shown user (until the conversation's backToChats()).
    if (TapHandler *back = conversation->chatScreen().backTap)
        connect(back, &TapHandler::tapped, userInfo, [userInfo] { userInfo->forgetUser(); });
    connect(userInfo, &UserInfoPage::openChatRequested, conversation, &ConversationController::openChatById);

    // The chat list's search button and the chat page's overflow "Search" (until the
    // conversation's searchRequested()).
    if (TapHandler *tap = m_chatListPart->searchTap())
        connect(tap, &TapHandler::tapped, search, [search] { search->onSearch(); });
    conversation->searchOpener = [this] {
        if (m_searchPart) m_searchPart->onSearch();
    };
    connect(search, &ChatSearch::openChatRequested, conversation, &ConversationController::openChatFromRow);
    // Until the conversation's jumpToMessage slot.
    connect(search, &ChatSearch::jumpRequested, conversation,
            [conversation](qint64 messageId) { conversation->history().startJump(messageId); });
}
