#include "conversation/conversation_extras.h"

#include "ui_kit/info_tables.h"

#include "conversation/conversation_controller.h"

#include <bb/cascades/container.h>
#include <bb/cascades/datamodel.h>
#include <bb/cascades/gestures.h>
#include <bb/cascades/label.h>
#include <bb/cascades/listview.h>

using namespace bb::cascades;

ConversationExtras::ConversationExtras(PartContext &host, ConversationController &conversation, float uiScale)
    : QObject(nullptr), m_host(host), m_conversation(conversation) {
    ChatScreen &screen = m_conversation.chatScreen();
    m_reactions = std::make_unique<ReactionPicker>(static_cast<ReactionPicker::Host &>(*this));
    m_pinned = std::make_unique<PinnedPanel>(
        static_cast<PinnedPanel::Host &>(*this),
        PinnedPanel::Controls{screen.pinnedPanel, screen.pinnedHeaderLabel, screen.pinnedList, screen.pinnedBaseHeight,
                              uiScale, screen.pinnedDivider});
    m_actions = std::make_unique<ChatActions>(static_cast<ChatActions::Host &>(*this));
    m_reactions->registerEventHandlers(m_host);
    m_pinned->registerEventHandlers(m_host);
    connectControls();
}

QVariantMap ConversationExtras::chatInfo(qint64 chatId) const { return m_host.infoTables().chatInfo(chatId); }

ConversationExtras::~ConversationExtras() = default;

void ConversationExtras::connectControls() {
    ChatScreen &screen = m_conversation.chatScreen();
    connect(screen.overflowTap.data(), &TapHandler::tapped, m_actions.get(), &ChatActions::onOverflow);
    connect(screen.pinnedHeaderTap.data(), &TapHandler::tapped, m_pinned.get(), &PinnedPanel::onPinnedHeaderTapped);
    connect(screen.pinnedExpandTap.data(), &TapHandler::tapped, m_pinned.get(), &PinnedPanel::onTogglePinnedExpand);
    auto *page = new LayoutUpdateHandler(screen.chatScreen.data(), screen.chatScreen.data());
    connect(page, &LayoutUpdateHandler::layoutFrameChanged, m_pinned.get(),
            &PinnedPanel::onChatScreenLayoutFrameChanged);
    // The panel showing or going takes its height from the message list: a list that was at
    // its end stays there.
    connect(screen.pinnedPanel.data(), &VisualNode::visibleChanged, this,
            [this] { m_keepMessagesAtEnd = m_conversation.history().messagesAtEnd; });
    // Once the list was laid out in its new height.
    auto *listLayout = new LayoutUpdateHandler(screen.messagesList.data(), screen.messagesList.data());
    connect(listLayout, &LayoutUpdateHandler::layoutFrameChanged, this, [this] {
        if (!m_keepMessagesAtEnd) return;
        m_keepMessagesAtEnd = false;
        if (ListView *list = m_conversation.messagesList())
            list->scrollToPosition(ScrollPosition::End, ScrollAnimation::None);
    });
    auto *header = new LayoutUpdateHandler(screen.pinnedHeaderRow.data(), screen.pinnedHeaderRow.data());
    connect(header, &LayoutUpdateHandler::layoutFrameChanged, m_pinned.get(),
            &PinnedPanel::onPinnedHeaderLayoutFrameChanged);
}

void ConversationExtras::resetForChat() {
    m_reactions->resetForChat();
    m_pinned->resetForChat();
    m_actions->resetForChat();
}

qint64 ConversationExtras::currentChatId() const { return m_conversation.openChat().currentChatId; }

bool ConversationExtras::selectionMode() const {
    ListView *list = m_conversation.messagesList();
    return list && list->property("ui_selection_mode").toBool();
}

QVariantMap ConversationExtras::messageRow(qint64 messageId) const {
    ArrayDataModel *model = m_conversation.messagesModel();
    const int index = m_conversation.history().findMessageRowIndexById(messageId);
    if (!model || index < 0) return {};
    return model->value(index).toMap();
}

void ConversationExtras::storeMessageRow(qint64 messageId, const QVariantMap &row) {
    ArrayDataModel *model = m_conversation.messagesModel();
    MessageHistory &history = m_conversation.history();
    const int index = history.findMessageRowIndexById(messageId);
    if (!model || index < 0) return;
    model->replace(index, row);
    // A chip row that grew at the bottom of the list stays in view.
    ListView *list = m_conversation.messagesList();
    if (list && history.messagesAtEnd && index == model->size() - 1) {
        list->scrollToPosition(ScrollPosition::End, ScrollAnimation::None);
        history.messagesAtBeginning = false;
        history.messagesAtEnd = true;
    }
}

void ConversationExtras::startJump(qint64 messageId) { m_conversation.history().startJump(messageId); }

void ConversationExtras::reloadChats() { m_conversation.reloadChats(); }

QString ConversationExtras::currentChatType() const { return m_conversation.openChat().currentChatType; }
bool ConversationExtras::currentChatMutedKnown() const { return m_conversation.openChat().currentChatMutedKnown; }
bool ConversationExtras::currentChatMuted() const { return m_conversation.openChat().currentChatMuted; }

QString ConversationExtras::chatTitle() const {
    Label *title = m_conversation.chatScreen().chatTitleLabel;
    return title ? title->text() : QString();
}

bool ConversationExtras::chatPageVisible() const {
    Container *page = m_conversation.chatScreen().chatScreen;
    return page && page->isVisible();
}

// The call entries of the overflow menu are in conversation_extras_calls.cpp.
