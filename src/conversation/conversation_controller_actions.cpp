// The conversation's side of the message actions: the host that answers them from the open
// chat's rows, the chat list and the header, and their wiring to the message list's signals
// and the selection bar.
#include "chats/chat_list_controller.h"
#include "conversation/composer/composer_controller.h"
#include "conversation/actions/message_actions.h"
#include "conversation/conversation_actions_host.h"
#include "ui_kit/info_tables.h"
#include "conversation/conversation_controller.h"
#include "conversation/conversation_extras.h"
#include "messages/message_item_provider.h"

#include <bb/cascades/datamodel.h>
#include <bb/cascades/label.h>

#include <QTimer>

using namespace bb::cascades;

SendResult ConversationActionsHost::sendLine(const QString &line) { return m_c.m_host.sendLine(line); }
void ConversationActionsHost::appendLog(const QString &text) { m_c.m_host.appendLog(text); }
void ConversationActionsHost::showToast(const QString &text) { m_c.m_host.showToast(text); }

QVariantMap ConversationActionsHost::messageRow(qint64 messageId) const {
    ArrayDataModel *model = m_c.messagesModel();
    const int index = m_c.m_history->findMessageRowIndexById(messageId);
    if (!model || index < 0 || index >= model->size()) return {};
    return model->value(index).toMap();
}

void ConversationActionsHost::writeMessageRow(qint64 messageId, const QVariantMap &row) {
    ArrayDataModel *model = m_c.messagesModel();
    const int index = m_c.m_history->findMessageRowIndexById(messageId);
    if (model && index >= 0 && index < model->size()) model->replace(index, row);
}

// Open when the chat's settings are not known yet, when every reaction is allowed, or when
// some are.
bool ConversationActionsHost::reactionsOpenInCurrentChat() const {
    const QVariantMap info = m_c.m_host.infoTables().chatInfo(m_c.m_openChat.currentChatId);
    const QString list = QStringLiteral("available_reactions");
    const QString all = QStringLiteral("available_reactions_all");
    if (!info.contains(list) && !info.contains(all)) return true;
    if (info.value(all).toBool()) return true;
    return !info.value(list).toList().isEmpty();
}

QList<MessageActions::ChatChoice> ConversationActionsHost::forwardChoices() const {
    QList<MessageActions::ChatChoice> out;
    ArrayDataModel *rows = m_c.m_chatList ? m_c.m_chatList->rows() : nullptr;
    for (int i = 0; rows && i < rows->size(); ++i) {
        const QVariantMap row = rows->value(i).toMap();
        out.append({rowInt(row, rowkey::id), rowText(row, rowkey::title)});
    }
    return out;
}

QString ConversationActionsHost::chatTitleText() const {
    return m_c.m_screen->chatTitleLabel ? m_c.m_screen->chatTitleLabel->text() : QString();
}

void ConversationActionsHost::replyToMessage(qint64 messageId) {
    ComposerController *composer = m_c.m_composer.get();
    composer->setReplyToMessageId(messageId);
    QTimer::singleShot(0, composer, &ComposerController::onFocusComposer);
}

void ConversationActionsHost::editMessage(qint64 messageId) { m_c.m_composer->startEditMessage(messageId); }

// Selection mode closes the reply and edit bars; typed text stays.
void ConversationActionsHost::selectionModeEntered() {
    ComposerController *composer = m_c.m_composer.get();
    composer->clearReply();
    composer->clearEdit(true);
    composer->updateComposerActionIcon();
}

// The reactions picker and saving files are other parts; until they are on the chat page
// their entries say so rather than doing nothing.
void ConversationActionsHost::showReactionsDialog(qint64 messageId) { m_c.extras().showReactionsDialog(messageId); }
void ConversationActionsHost::saveMessageAs(qint64 messageId) { m_c.saveMessageAs(messageId); }

void ConversationController::setUpMessageActions() {
    m_actionsHost = std::make_unique<ConversationActionsHost>(*this);
    m_actions = std::make_unique<MessageActions>(*m_actionsHost, m_openChat);
    MessageActions::SelectionBarControls bar;
    bar.chatHeaderBar = m_screen->chatHeaderBar;
    bar.selectionBar = m_screen->selectionBar;
    bar.cancelTap = m_screen->selectionCancelTap;
    bar.countLabel = m_screen->selectionCountLabel;
    bar.replyButton = m_screen->selectionReplyButton;
    bar.deleteButton = m_screen->selectionDeleteButton;
    bar.forwardButton = m_screen->selectionForwardButton;
    bar.messagesList = m_screen->messagesList;
    m_actions->attachSelectionBar(bar);
    m_actions->registerEventHandlers(m_host);

    MessageActions *actions = m_actions.get();
    connect(m_provider.data(), &MessageItemProvider::messageMenuRequested, actions,
            &MessageActions::onMessageMenuRequested);
    connect(m_provider.data(), &MessageItemProvider::messageLongPressed, actions,
            &MessageActions::onMessageLongPressed);
    connect(m_provider.data(), &MessageItemProvider::messageSelectionToggleRequested, actions,
            &MessageActions::onMessageSelectionToggleRequested);
    // An emptied list ("history_clear") takes the cached properties and waiting requests along.
    connect(m_history.get(), &MessageHistory::historyCleared, actions, &MessageActions::resetForHistoryClear);
}
