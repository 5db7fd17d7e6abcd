/*
 * Owns the user information page and wires it into the program. It builds the page with itself as
 * host, registers the page's event handlers and a login-reset handler, and links message-list
 * avatar taps and the chat page's back tap to the page. Its host overrides forward sends, toasts,
 * logs and screen changes to the part context, and chat opening to the conversation.
 */
#include "user_info/user_info_wiring.h"

#include "conversation/conversation_controller.h"
#include "messages/message_item_provider.h"

#include <bb/cascades/container.h>
#include <bb/cascades/gestures.h>

UserInfoWiring::UserInfoWiring(PartContext &host, Look &look, ConversationController &conversation)
    : m_host(host), m_conversation(conversation) {
    m_page = std::make_unique<UserInfoPage>(static_cast<UserInfoPage::Host &>(*this), m_host, look, m_host.appDir());
    m_page->registerEventHandlers(m_host);
    m_host.registerLoginResetHandler([this](bool) { m_page->forgetUser(); });
    // Without a message item provider, no avatar tap opens the page.
    if (MessageItemProvider *provider = m_conversation.messageItemProvider())
        QObject::connect(provider, &MessageItemProvider::senderAvatarTapped, m_page.get(),
                         &UserInfoPage::onSenderAvatarTapped);
    // Back to the chat list forgets the shown user.
    if (bb::cascades::TapHandler *back = m_conversation.chatScreen().backTap)
        QObject::connect(back, &bb::cascades::TapHandler::tapped, m_page.get(), [this] { m_page->forgetUser(); });
}

UserInfoWiring::~UserInfoWiring() = default;

void UserInfoWiring::showChatPage() { m_host.showOnlyScreen(m_conversation.chatScreen().chatScreen); }

void UserInfoWiring::openChatById(qint64 chatId, const QString &title) { m_conversation.openChatById(chatId, title); }
