// The chat and user information screens and the two searches: their creation and the
// connections of their signals to the conversation, the chat list, the files and the links.
#include "app/controller.h"

#include "chat_info/chat_info_page.h"
#include "chats/chat_list_controller.h"
#include "conversation/conversation_controller.h"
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

    // The chat page's avatar opens the chat information; the page's title stands in for a chat
    // without a list row.
    connect(conversation, &ConversationController::chatInfoRequested, chatInfo, [conversation, chatInfo] {
        const bb::cascades::Label *title = conversation->chatScreen().chatTitleLabel;
        chatInfo->onOpenChatInfo(title ? title->text() : QString());
    });
    // The chat actions are confirmed and sent by the conversation's.
    connect(chatInfo, &ChatInfoPage::chatActionRequested, conversation, &ConversationController::confirmChatAction);
    // Shared items open as the message rows' do; links as those in message bubbles.
    FilesPart *files = m_filesPart.get();
    connect(chatInfo, &ChatInfoPage::photoOpenRequested, files, &FilesPart::onMediaViewerRequested);
    connect(chatInfo, &ChatInfoPage::videoOpenRequested, files, &FilesPart::onVideoTapped);
    connect(chatInfo, &ChatInfoPage::fileOpenRequested, files, &FilesPart::onFileTapped);
    connect(chatInfo, &ChatInfoPage::webLinkOpenRequested, m_linksPart.get(), &Invocations::onWebLinkActivated);

    // A sender's avatar in the message list opens the user information.
    if (MessageItemProvider *provider = conversation->messageItemProvider())
        connect(provider, &MessageItemProvider::senderAvatarTapped, userInfo, &UserInfoPage::onSenderAvatarTapped);
    // Back to the chat list forgets the shown user.
    connect(conversation, &ConversationController::backToChats, userInfo, [userInfo] { userInfo->forgetUser(); });
    connect(userInfo, &UserInfoPage::openChatRequested, conversation, &ConversationController::openChatById);

    // The chat list's search button and the chat page's overflow "Search".
    if (TapHandler *tap = m_chatListPart->searchTap())
        connect(tap, &TapHandler::tapped, search, [search] { search->onSearch(); });
    connect(conversation, &ConversationController::searchRequested, search, [search] { search->onSearch(); });
    connect(search, &ChatSearch::openChatRequested, conversation, &ConversationController::openChatFromRow);
    connect(search, &ChatSearch::jumpRequested, conversation, &ConversationController::jumpToMessage);
}
