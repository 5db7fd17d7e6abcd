// Invocations, links and shares: the links part and the connections of its signals to the
// conversation, the proxy page and the chat list's first load. Where the conversation does not
// offer the contract's slot yet, its current public members stand in for it (marked "until").
#include "app/controller.h"

#include "common/shared_settings.h"
#include "conversation/conversation_controller.h"
#include "conversation/history/message_history.h"
#include "event_link/command_lines.h"
#include "links/invocations.h"
#include "messages/message_item_provider.h"
#include "proxy/proxy_page.h"

#include <corvid/platform/paths.h>

void DuVezudOzoda::createLinksPart() {
    m_linksPart = std::make_unique<Invocations>(
        *this, corvid::platform::devicePath(QLatin1String(corvid::kSharedSettingsFolder)));
}

void DuVezudOzoda::connectLinksPart() {
    Invocations *links = m_linksPart.get();
    ConversationController *conversation = m_conversationPart.get();
    connect(links, &Invocations::openChatRequested, conversation, &ConversationController::openChatFromRow);
    connect(links, &Invocations::openChatByIdRequested, conversation, &ConversationController::openChatById);
    connect(links, &Invocations::backToChatsRequested, conversation,
            [conversation] { conversation->onBackToChats(nullptr); });
    // Until the conversation's jumpToMessage slot.
    connect(links, &Invocations::jumpRequested, conversation, [conversation](qint64 messageId, bool scrollNow) {
        conversation->history().startJump(messageId);
        if (scrollNow) conversation->history().attemptScrollToPendingMessage();
    });
    connect(links, &Invocations::chatListWanted, this, &DuVezudOzoda::requestChatsOnce);
    // Proxy links ("tg://proxy?...", the messenger's web proxy links) ask to enable a proxy.
    connect(links, &Invocations::proxyLinkImportRequested, m_proxyPart.get(),
            [this](const QString &link, const QString &reason, bool *taken) {
                *taken = m_proxyPart->handleProxyLink(QUrl(link), reason);
            });
    // Links tapped in message texts.
    if (MessageItemProvider *provider = conversation->messageItemProvider())
        connect(provider, &MessageItemProvider::webLinkActivated, links, &Invocations::onWebLinkActivated);
}

void DuVezudOzoda::requestChatsOnce() {
    if (chatsRequested) return;
    chatsRequested = true;
    sendLine(corvid::commandLine(corvid::Command::Chats, {60}));
}
