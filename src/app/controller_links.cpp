// Invocations, links and shares: the links part and what it reaches of the chat list and the
// open chat.
#include "app/controller.h"

#include "chats/chat_list_model.h"
#include "ui_kit/chat_row.h"
#include "common/shared_settings.h"
#include "conversation/conversation_controller.h"
#include "conversation/history/message_history.h"
#include "links/invocations.h"
#include "messages/message_item_provider.h"
#include "proxy/proxy_page.h"

#include <bb/cascades/container.h>
#include <bb/cascades/datamodel.h>
#include <corvid/platform/paths.h>

void DuVezudOzoda::createLinksPart() {
    Invocations::Hooks hooks;
    hooks.authorized = [this] { return authorized; };
    hooks.chatsRequested = &chatsRequested;
    hooks.chatRows = [this] {
        QList<QPair<qint64, QString>> out;
        if (!chatsModel) return out;
        for (int i = 0; i < chatsModel->size(); ++i) {
            const QVariantMap row = chatsModel->value(i).toMap();
            out.append({chat_row_id(row), row.value(QStringLiteral("title")).toString()});
        }
        return out;
    };
    hooks.findChatIndex = [this](qint64 chatId) { return findChatIndexById(chatId); };
    hooks.openChatById = [this](qint64 chatId, const QString &title) { openChatById(chatId, title); };
    hooks.openChatFromRow = [this](const QVariantMap &row) { openChatFromRow(row); };
    hooks.openChatAt = [this](int index) { m_conversationPart->onChatTriggered(QVariantList{index}); };
    hooks.backToChats = [this] { m_conversationPart->onBackToChats(nullptr); };
    hooks.currentChatId = [this] { return currentChatId(); };
    hooks.chatScreenVisible = [this] { return chatScreen && chatScreen->isVisible(); };
    hooks.jumpToMessage = [this](qint64 messageId, bool scrollNow) {
        m_conversationPart->history().startJump(messageId);
        if (scrollNow) m_conversationPart->history().attemptScrollToPendingMessage();
    };
    // Proxy links ("tg://proxy?...", the messenger's web proxy links) ask to enable a proxy.
    hooks.importProxyLink = [this](const QString &link, const QString &reason) {
        return m_proxyPart->handleProxyLink(QUrl(link), reason);
    };
    hooks.invokeManager = m_invokeManager;
    hooks.settingsDir = corvid::platform::devicePath(QLatin1String(corvid::kSharedSettingsFolder));
    m_linksPart = std::make_unique<Invocations>(*this, std::move(hooks));
    m_linksPart->pendingTgUsername = &pendingTgUsername;
    m_linksPart->pendingTgResolveSent = &pendingTgResolveSent;
    // Links tapped in message texts.
    if (MessageItemProvider *provider = m_conversationPart->messageItemProvider())
        connect(provider, &MessageItemProvider::webLinkActivated, m_linksPart.get(), &Invocations::onWebLinkActivated);
}
