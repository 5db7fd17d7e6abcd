#pragma once
// The conversation's extras around the message list: reacting to a message (ReactionPicker),
// the pinned messages panel (PinnedPanel) and the chat's actions with the overflow menu
// (ChatActions). The conversation owns them through this class, which builds them over the
// chat page's controls, the open chat and its history, and connects the page's taps.
#include "conversation/chat_actions/chat_actions.h"
#include "conversation/chat_screen.h"
#include "conversation/pinned/pinned_panel.h"
#include "conversation/reactions/reaction_picker.h"
#include "ui_kit/open_chat.h"
#include "ui_kit/part_context.h"

#include <QObject>

#include <memory>

class MessageHistory;

class ConversationExtras : public QObject {
    Q_OBJECT
public:
    ConversationExtras(PartContext &context, const OpenChat &openChat, ChatScreen &screen, MessageHistory &history,
                       float uiScale);
    ~ConversationExtras() override;

    ReactionPicker &reactions() { return *m_reactions; }
    PinnedPanel &pinned() { return *m_pinned; }
    ChatActions &chatActions() { return *m_actions; }

    // The message menu's "Reactions…".
    void showReactionsDialog(qint64 messageId) { m_reactions->showReactionsDialog(messageId); }
    // A chat was opened or left: every extra starts empty for it.
    void resetForChat();

private:
    void connectControls();

    ChatScreen &m_screen;
    MessageHistory &m_history;
    std::unique_ptr<ReactionPicker> m_reactions;
    std::unique_ptr<PinnedPanel> m_pinned;
    std::unique_ptr<ChatActions> m_actions;
    // The pinned panel changed the message list's height while the list was at its end.
    bool m_keepMessagesAtEnd = false;
};
