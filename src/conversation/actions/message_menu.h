#pragma once
// The message menu: opened from a bubble tap with the message's properties (waiting for them
// at most MessageActions::kPendingMenuTimeoutMs), or from the row alone when they cannot be
// had. Its entries reply, react, forward, pin ("pin"), save the file, delete, edit, copy the
// text or start selection mode. MessageActions owns it and hands it itself for the properties
// and the other flows.
#include "conversation/actions/message_actions.h"

#include <bb/system/SystemListDialog.h>
#include <bb/system/SystemUiResult>

#include <QObject>
#include <QPointer>
#include <QTimer>

class MessageMenu : public QObject {
    Q_OBJECT
public:
    MessageMenu(PartContext &context, const OpenChat &openChat, MessageHistory &history, MessageActions &actions);
    ~MessageMenu() override;

    void showMessageMenu(qint64 messageId);
    void showMessageMenuHeuristic(qint64 messageId);

    // The menu that waits for its message's properties.
    qint64 pendingMessageId() const { return m_pendingMessageId; }
    const QTimer &pendingTimer() const { return m_pendingTimer; }
    void clearPending();
    // A properties answer / refusal for the menu waiting; true when it was its message's.
    bool takeAnswer(qint64 messageId);
    bool takeRefusal(qint64 messageId);

    // The menu on screen (null when none).
    bb::system::SystemListDialog *dialog() const { return m_dialog; }

signals:
    void replyRequested(qint64 messageId);
    void reactionsRequested(qint64 messageId);
    void saveAsRequested(qint64 messageId);
    void editRequested(qint64 messageId);

public slots:
    // Stops the wait first, so a direct call stands for the timer's own.
    void onPendingMenuTimeout();
    void onDialogFinished(bb::system::SystemUiResult::Type result);

private:
    void openMenu(qint64 messageId, bool heuristic);
    void runAction(const QString &action, qint64 chatId, qint64 messageId);
    void copyMessageText(qint64 messageId);
    // Open when the chat's settings are not known yet, when every reaction is allowed, or when
    // some are.
    bool reactionsOpenInCurrentChat() const;
    bool chatStillOpen(qint64 chatId) const { return chatId != 0 && chatId == m_openChat.currentChatId; }

    PartContext &m_context;
    const OpenChat &m_openChat;
    MessageHistory &m_history;
    MessageActions &m_actions;
    qint64 m_pendingMessageId = 0;
    QTimer m_pendingTimer;
    QPointer<bb::system::SystemListDialog> m_dialog;
};
