#pragma once
// The conversation's extras around the message list: reacting to a message (ReactionPicker),
// the pinned messages panel (PinnedPanel) and the chat's actions with the overflow menu
// (ChatActions). This is their host: it answers them from the open chat, the chat page and
// the history that ConversationController owns, and it connects the chat page's taps.
#include "conversation/chat_actions/chat_actions.h"
#include "conversation/pinned/pinned_panel.h"
#include "conversation/reactions/reaction_picker.h"
#include "ui_kit/part_context.h"
#include "ui_kit/value_maps.h"

#include <QObject>

#include <memory>

class ConversationController;

class ConversationExtras : public QObject,
                           private ReactionPicker::Host,
                           private PinnedPanel::Host,
                           private ChatActions::Host {
    Q_OBJECT
public:
    ConversationExtras(PartContext &host, ConversationController &conversation, float uiScale);
    ~ConversationExtras() override;

    ReactionPicker &reactions() { return *m_reactions; }
    PinnedPanel &pinned() { return *m_pinned; }
    ChatActions &chatActions() { return *m_actions; }

    // The message menu's "Reactions…".
    void showReactionsDialog(qint64 messageId) { m_reactions->showReactionsDialog(messageId); }
    // A chat was opened or left: every extra starts empty for it.
    void resetForChat();

private:
    // The three hosts share these.
    SendResult sendLine(const QString &line) override { return m_host.sendLine(line); }
    void showToast(const QString &text) override { m_host.showToast(text); }
    void appendLog(const QString &text) override { m_host.appendLog(text); }
    qint64 currentChatId() const override;

    // ReactionPicker::Host.
    void appendUiFileLog(const QString &text) override { m_host.appendUiFileLog(text); }
    bool selectionMode() const override;
    QVariantMap chatInfo(qint64 chatId) const override;
    QVariantMap messageRow(qint64 messageId) const override;
    void storeMessageRow(qint64 messageId, const QVariantMap &row) override;

    // PinnedPanel::Host.
    void startJump(qint64 messageId) override;

    // ChatActions::Host.
    QString currentChatType() const override;
    bool currentChatMutedKnown() const override;
    bool currentChatMuted() const override;
    QString chatTitle() const override;
    bool chatPageVisible() const override;
    CallStateView activeCall() const override;
    void startCallFromCurrentChat() override;
    void endActiveCall() override;
    void toggleActiveCallMute() override;
    void openSearch() override;
    void reloadChats() override;

    void connectControls();

    PartContext &m_host;
    ConversationController &m_conversation;
    std::unique_ptr<ReactionPicker> m_reactions;
    std::unique_ptr<PinnedPanel> m_pinned;
    std::unique_ptr<ChatActions> m_actions;
    // The pinned panel changed the message list's height while the list was at its end.
    bool m_keepMessagesAtEnd = false;
};
