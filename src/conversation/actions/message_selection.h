#pragma once
// Selection mode of the message list: the bar in the header's place with the count and its
// reply, forward and delete buttons (dimmed, never disabled, by the selected messages'
// properties), and the rows' "selected" key. A long press starts it, a tap toggles a row, the
// last row unselected or the cancel button ends it. MessageActions owns it and hands it itself
// for the messages' properties and the forward and delete flows.
#include "conversation/actions/message_actions.h"

#include <QList>
#include <QObject>
#include <QSet>

class MessageSelection : public QObject {
    Q_OBJECT
public:
    MessageSelection(PartContext &context, const OpenChat &openChat, MessageHistory &history, MessageActions &actions);

    // Connects the bar's buttons (and names them for the probe).
    void attachBar(const MessageActions::SelectionBarControls &controls);

    void setSelectionMode(bool on);
    bool active() const { return m_active; }
    const QSet<qint64> &selectedIds() const { return m_selected; }
    void toggle(qint64 messageId);
    void updateHeaderActions();
    void messageRowsRemoved(const QSet<qint64> &ids);
    bool canForward() const { return m_canForward; }
    bool canDelete() const { return m_canDelete; }
    bool propertiesMissing() const { return m_propertiesMissing; }

    // The reply from the bar that waits for its message's properties.
    qint64 pendingReplyMessageId() const { return m_pendingReply; }
    void clearPendingReply() { m_pendingReply = 0; }
    // A properties answer / refusal for the reply waiting; true when it was its message's.
    bool takeAnswer(qint64 messageId);
    bool takeRefusal(qint64 messageId);

signals:
    void entered();
    void replyRequested(qint64 messageId);

public slots:
    void onLongPressed(qint64 messageId);
    void onToggleRequested(qint64 messageId);
    void onCancelTapped(bb::cascades::TapEvent *event);
    void onReplyTapped(bb::cascades::TapEvent *event);
    void onForwardTapped(bb::cascades::TapEvent *event);
    void onDeleteTapped(bb::cascades::TapEvent *event);

private:
    void apply(bool on);
    void toggleOne(qint64 messageId);
    void replyFromSelection(qint64 messageId);
    void updateCountLabel();
    QList<qint64> sortedSelection() const;

    PartContext &m_context;
    const OpenChat &m_openChat;
    MessageHistory &m_history;
    MessageActions &m_actions;
    MessageActions::SelectionBarControls m_bar;
    QSet<qint64> m_selected;
    bool m_active = false;
    bool m_canForward = false;
    bool m_canDelete = false;
    bool m_propertiesMissing = false;
    qint64 m_pendingReply = 0;
};
