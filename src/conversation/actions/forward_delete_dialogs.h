#pragma once
// Forwarding messages of the open chat to chosen chats (the chat list's chats, in its order)
// and deleting them for the user or for everyone. Both wait for the messages' properties
// first and leave out what is not allowed; a forward counts only lines that reached the
// backend, whose refusal comes later as a "td_error". MessageActions owns them and hands them
// itself for the properties and the selection.
#include "conversation/actions/message_actions.h"

#include <bb/system/SystemDialog.h>
#include <bb/system/SystemListDialog.h>
#include <bb/system/SystemUiResult>

#include <QList>
#include <QObject>
#include <QPointer>

class ForwardDeleteDialogs : public QObject {
    Q_OBJECT
public:
    ForwardDeleteDialogs(PartContext &context, const OpenChat &openChat, MessageHistory &history,
                         MessageActions &actions);
    ~ForwardDeleteDialogs() override;

    // The header's title, which the delete confirmation names in a private chat.
    void setChatTitleLabel(bb::cascades::Label *label);

    void showForwardDialog(const QList<qint64> &ids, bool exitSelection);
    // The chat picker for messages already allowed to be forwarded.
    void showForwardDialogHeuristic(const QList<qint64> &ids, bool exitSelection);
    void showDeleteDialog(const QList<qint64> &ids, bool exitSelection);

    // The flows that wait for properties.
    const QList<qint64> &pendingForwardIds() const { return m_pendingForwardIds; }
    const QList<qint64> &pendingDeleteIds() const { return m_pendingDeleteIds; }
    void clearPending();
    // A properties answer: a waiting flow whose messages all have theirs now goes on.
    void takeAnswer();
    // A refusal: the message leaves the waiting flow, which goes on with the rest (or ends);
    // true when a flow waited for it.
    bool takeRefusal(qint64 messageId);

    // The dialogs on screen (null when none).
    bb::system::SystemListDialog *forwardDialog() const { return m_forwardDialog; }
    bb::system::SystemDialog *deleteDialog() const { return m_deleteDialog; }

public slots:
    void onForwardDialogFinished(bb::system::SystemUiResult::Type result);
    void onDeleteDialogFinished(bb::system::SystemUiResult::Type result);

private:
    bool chatStillOpen(qint64 chatId) const { return chatId != 0 && chatId == m_openChat.currentChatId; }

    PartContext &m_context;
    const OpenChat &m_openChat;
    MessageHistory &m_history;
    MessageActions &m_actions;
    QPointer<bb::cascades::Label> m_chatTitle;
    QList<qint64> m_pendingForwardIds;
    bool m_pendingForwardExitSelection = false;
    QList<qint64> m_pendingDeleteIds;
    bool m_pendingDeleteExitSelection = false;
    QPointer<bb::system::SystemListDialog> m_forwardDialog;
    QPointer<bb::system::SystemDialog> m_deleteDialog;
};
