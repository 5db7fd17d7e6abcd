#include "conversation/conversation_extras.h"

#include "conversation/history/message_history.h"

#include <bb/cascades/container.h>
#include <bb/cascades/gestures.h>
#include <bb/cascades/label.h>
#include <bb/cascades/listview.h>

using namespace bb::cascades;

ConversationExtras::ConversationExtras(PartContext &context, const OpenChat &openChat, ChatScreen &screen,
                                       MessageHistory &history, float uiScale)
    : QObject(nullptr), m_screen(screen), m_history(history) {
    m_reactions = std::make_unique<ReactionPicker>(context, openChat, history);
    m_pinned = std::make_unique<PinnedPanel>(
        context, openChat,
        PinnedPanel::Controls{screen.pinnedPanel, screen.pinnedHeaderLabel, screen.pinnedList, screen.pinnedBaseHeight,
                              uiScale, screen.pinnedDivider});
    m_actions = std::make_unique<ChatActions>(context, openChat,
                                              ChatActions::Controls{screen.chatTitleLabel, screen.chatScreen});
    // Handlers are registered only once all three parts exist.
    m_reactions->registerEventHandlers();
    m_pinned->registerEventHandlers();
    connect(m_pinned.get(), &PinnedPanel::jumpRequested, &history, &MessageHistory::startJump);
    connectControls();
}

// Builds the reaction picker, the pinned panel and the chat actions over the chat page's controls,
// registers their event handlers and wires the page's taps and layout changes to them. The pinned
// panel's jump requests go straight to the history's startJump. One flag, m_keepMessagesAtEnd, is
// set when the pinned panel shows or hides and used up on the message list's next layout, so a
// list that was at its end is scrolled back there after its height changed. resetForChat passes
// the reset on to all three parts.
ConversationExtras::~ConversationExtras() = default;

void ConversationExtras::connectControls() {
    ChatScreen &screen = m_screen;
    connect(screen.overflowTap.data(), &TapHandler::tapped, m_actions.get(), &ChatActions::onOverflow);
    connect(screen.pinnedHeaderTap.data(), &TapHandler::tapped, m_pinned.get(), &PinnedPanel::onPinnedHeaderTapped);
    connect(screen.pinnedExpandTap.data(), &TapHandler::tapped, m_pinned.get(), &PinnedPanel::onTogglePinnedExpand);
    // The chat screen is the handler's parent, so the page owns it; it feeds the pinned panel the
    // page's frame.
    auto *page = new LayoutUpdateHandler(screen.chatScreen.data(), screen.chatScreen.data());
    connect(page, &LayoutUpdateHandler::layoutFrameChanged, m_pinned.get(),
            &PinnedPanel::onChatScreenLayoutFrameChanged);
    // The panel showing or going takes its height from the message list: a list that was at
    // its end stays there.
    connect(screen.pinnedPanel.data(), &VisualNode::visibleChanged, this,
            [this] { m_keepMessagesAtEnd = m_history.messagesAtEnd(); });
    // Once the list was laid out in its new height.
    auto *listLayout = new LayoutUpdateHandler(screen.messagesList.data(), screen.messagesList.data());
    // The flag is read once and cleared, so only the first layout after the panel's visibility
    // change scrolls, and without animation; later layouts leave the position alone.
    connect(listLayout, &LayoutUpdateHandler::layoutFrameChanged, this, [this] {
        if (!m_keepMessagesAtEnd) return;
        m_keepMessagesAtEnd = false;
        if (ListView *list = m_screen.messagesList) list->scrollToPosition(ScrollPosition::End, ScrollAnimation::None);
    });
    // The header row's frame goes to the pinned panel.
    auto *header = new LayoutUpdateHandler(screen.pinnedHeaderRow.data(), screen.pinnedHeaderRow.data());
    connect(header, &LayoutUpdateHandler::layoutFrameChanged, m_pinned.get(),
            &PinnedPanel::onPinnedHeaderLayoutFrameChanged);
}

void ConversationExtras::resetForChat() {
    m_reactions->resetForChat();
    m_pinned->resetForChat();
    m_actions->resetForChat();
}
