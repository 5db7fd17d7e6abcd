#pragma once
// The loaded rows' live updates: new messages, edits, reactions, comment counts, deletions,
// the send states of own messages (events of a temporary id whose send already succeeded are
// late and change nothing), pending rows redrawn on a connection change, senders' names and
// pictures, and the sender grouping over the whole list. Rows of a first page still in flight
// take the updates in the page buffer.
#include "conversation/history/history_rows.h"
#include "ui_kit/open_chat.h"
#include "ui_kit/part_context.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QVariantMap>

class HistoryPaging;
class ReplyPreviews;

class HistoryRowUpdates : public QObject {
    Q_OBJECT
public:
    HistoryRowUpdates(PartContext &context, const OpenChat &openChat, HistoryRows &rows, HistoryPaging &paging,
                      ReplyPreviews &previews, QObject *parent = nullptr);

    void handleMessageNew(const QVariantMap &event);
    void handleMessageUpdate(const QVariantMap &event);
    void handleMessageReactions(const QVariantMap &event);
    void handleMessageReplyCount(const QVariantMap &event);
    void handleMessagesDeleted(const QVariantMap &event);
    void handleMessageSendAcked(const QVariantMap &event);
    void handleMessageSendFailed(const QVariantMap &event);
    void handleMessageSendSucceeded(const QVariantMap &event);
    void handleConnectionState(const QVariantMap &event);
    void handleUser(const QVariantMap &event);

    void removeMessages(const QList<qint64> &ids);
    void recomputeSenderGrouping();
    void updateSenderInfoForUser(qint64 userId, const QString &name, qint64 photoSmallId);

signals:
    // Rows left the list or the page buffer.
    void rowsRemoved(const QSet<qint64> &ids);
    // A new message of the other side joined the list while it was at its end, where it shows.
    void incomingRowShownAtEnd();

private:
    bool isOpenChatEvent(const QVariantMap &event) const;

    PartContext &m_context;
    const OpenChat &m_openChat;
    HistoryRows &m_rows;
    HistoryPaging &m_paging;
    ReplyPreviews &m_previews;
};
