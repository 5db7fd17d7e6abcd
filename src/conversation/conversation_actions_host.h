#pragma once
// The conversation's answers to the message actions' questions: the open chat's rows, the chat
// list as forward targets, the header's title, and the other parts' entries (the composer,
// the reactions picker, saving files).
#include "conversation/actions/message_actions.h"

class ConversationController;

class ConversationActionsHost : public MessageActions::Host {
public:
    explicit ConversationActionsHost(ConversationController &c) : m_c(c) {}

    SendResult sendLine(const QString &line) override;
    void appendLog(const QString &text) override;
    void showToast(const QString &text) override;
    QVariantMap messageRow(qint64 messageId) const override;
    void writeMessageRow(qint64 messageId, const QVariantMap &row) override;
    bool reactionsOpenInCurrentChat() const override;
    QList<MessageActions::ChatChoice> forwardChoices() const override;
    QString chatTitleText() const override;
    void replyToMessage(qint64 messageId) override;
    void editMessage(qint64 messageId) override;
    void showReactionsDialog(qint64 messageId) override;
    void saveMessageAs(qint64 messageId) override;
    void selectionModeEntered() override;

private:
    ConversationController &m_c;
};
