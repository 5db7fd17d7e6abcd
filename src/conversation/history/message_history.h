#pragma once
// The open chat's message history: the pages the backend delivers and the older ones while the
// user scrolls up (HistoryPaging, which also jumps to a message), the rows' live updates
// (HistoryRowUpdates), the reply previews (ReplyPreviews) and the files the rows show
// (HistoryFileRows), over the loaded rows they share (HistoryRows).
//
// The chat page creates the message list view and its model; the history fills the model and
// scrolls the list. It reads the open chat through OpenChat, sends and logs through the part's
// context and learns of files from the context's FileTransfers; what the conversation must
// know comes as signals. Everything runs on the interface thread.
#include "conversation/history/history_paging.h"
#include "conversation/history/history_rows.h"
#include "ui_kit/open_chat.h"
#include "ui_kit/part_context.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QVariantList>
#include <QVariantMap>
#include <QVector>

#include <memory>

class HistoryFileRows;
class HistoryRowUpdates;
class QTimer;
class ReplyPreviews;

namespace bb::cascades {
class ArrayDataModel;
class ListView;
}  // namespace bb::cascades

class MessageHistory : public QObject {
    Q_OBJECT
public:
    // The page's lifetime without its "history_end" before it is ended here.
    static constexpr int kPageTimeoutMs = HistoryPaging::kPageTimeoutMs;

    // openChat: the conversation's open chat, which owns this history.
    MessageHistory(PartContext &context, const OpenChat &openChat, bb::cascades::ListView *list,
                   bb::cascades::ArrayDataModel *model, QObject *parent = nullptr);
    ~MessageHistory() override;

    // Registers the handlers of the history's events with the context (each goes straight to
    // the object below that does the work) and forgets the previews when the login is lost.
    // "message_new" reaches rowUpdates() through the open chat's handlers (OpenChatEvents),
    // after the chat list has moved the chat's row.
    void registerEventHandlers();

    // The objects that handle the history's events, for callers that hand them one directly:
    // the pages ("history_begin", "message", "history_end", "history_clear"), the rows' live
    // updates ("message_new", edits, reactions, deletions, sending, the connection, users) and
    // the reply previews ("message_preview").
    HistoryPaging &paging() { return *m_paging; }
    HistoryRowUpdates &rowUpdates() { return *m_updates; }
    ReplyPreviews &replyPreviews() { return *m_previews; }

    // Opening and leaving (the open chat's fields are already set / cleared).
    // A chat (or thread) was opened: its rows, paging state, previews and downloads start
    // empty. The jump target survives.
    void resetForOpenedChat();
    // The chat was left: rows and paging state are emptied, the jump is dropped.
    void resetForLeftChat();
    // A first page was asked for ("open", "history", "thread_open"): rows go to the page
    // buffer until its end.
    void beginFirstPage();
    // Empties the reply preview cache and its requested ids (another chat or thread is shown:
    // the same message id names another message there).
    void forgetReplyPreviews();
    // Stops the history-more and restore timers (the interface went to the background).
    void stopTimers();
    // Asks for the newest page again: "history <chat> <limit>" for a chat; in a comment thread
    // newestThreadPageWanted.
    void requestNewestPage(int limit);

    // -- Jump to a message: startJump tries at once and again after every page;
    // jumpAfterOpen names the message the next "open" is around; cancelJump drops it.
    void startJump(qint64 messageId);
    void jumpAfterOpen(qint64 messageId);
    void cancelJump();
    void attemptScrollToPendingMessage();
    void requestMoreHistoryFrom(qint64 fromMessageId);
    // The message the jump is after, 0 when none.
    qint64 pendingJumpMessageId() const;
    int jumpAttemptsLeft() const;
    bool historyJumpSent() const;

    // -- Rows by message id; -1 when the row is not in the model.
    int findMessageIndexById(qint64 id) const;
    int findMessageRowIndexById(qint64 id) const;
    // The loaded row (in the model), empty when it is not loaded.
    QVariantMap messageRow(qint64 id) const;
    // Writes a changed row back in its place (the list draws it again; a list at its end stays
    // there when the newest row grew).
    void replaceMessageRow(qint64 id, const QVariantMap &row);
    // The id of the newest row, 0 when the list is empty.
    qint64 newestLoadedMessageId() const;
    void removeMessagesFromModel(const QList<qint64> &ids);
    // Draws rows again as they are: what they are drawn with changed (the theme, the chat's
    // type, the other side's read mark).
    void redrawRows(const QVector<int> &indexes);
    void redrawAllRows();
    void recomputeMessageSenderGroupingAll();
    void updateSenderInfoForUser(qint64 userId, const QString &name, qint64 photoSmallId);

    // -- Reply previews: the cache, else the loaded row, else "".
    QString replyPreviewText(qint64 messageId) const;
    void requestReplyPreviewForMessageId(qint64 id);
    void updateReplyPreviewsInModel();
    const QHash<qint64, QString> &replyPreviewCache() const;
    const QSet<qint64> &replyPreviewRequestedIds() const;
    bool replyPreviewsRebuildPending() const;
    // Rebuilds run so far (for tests and benchmarks).
    int replyPreviewRebuildCount() const;

    // -- Files of the rows: an arrived file's path, a sender's picture and a shared copy go into
    // the rows that show them (in the list and in the page buffer).
    void setFileLocalPath(qint64 fileId, const QString &path);
    void setSenderAvatarPath(qint64 fileId, const QString &path);
    void setFileSharedPath(qint64 fileId, const QString &path);
    void touchRowsShowingFile(qint64 fileId);

    // -- The list and the paging state (read only).
    bb::cascades::ListView *list() const { return m_rows.list(); }
    bb::cascades::ArrayDataModel *model() const { return m_rows.model(); }
    const MessageIdIndex &messageIdIndex() const { return m_rows.idIndex(); }
    const QVariantList &historyPageBuffer() const { return m_rows.bufferedRows(); }
    // The ids shown in the list or waiting in the page buffer.
    const QSet<qint64> &messageIdsInView() const { return m_rows.shownIds(); }
    bool messagesAtEnd() const { return m_rows.atEnd(); }
    bool messagesAtBeginning() const { return m_rows.atBeginning(); }
    int firstVisibleMessageIndex() const { return m_rows.firstVisibleIndex(); }
    bool historyLoading() const;
    bool historyNoMore() const;
    qint64 historyGeneration() const;
    qint64 restoreAnchorId() const;
    qint64 restoreTargetId() const;
    const QTimer &historyMoreTimer() const;
    const QTimer &historyRestoreTimer() const;
    const QTimer &historyPageTimeoutTimer() const;
    // The list was scrolled to its end by the chat page (a message sent, a row that grew).
    void scrollToEnd();

signals:
    // "history_clear" emptied the list: per-chat state of the rows' drawing (the item
    // provider's requested files and video-message boxes, the pending download) goes too.
    void historyCleared();
    // A first page ended with the list at its newest row: the jump-to-bottom button hides and
    // the read mark is sent when due.
    void newestPageShown();
    // Rows left the list ("messages_deleted"): the reply and edit targets and the selection
    // that named them follow.
    void rowsRemoved(const QSet<qint64> &ids);
    // A new message of the other side joined the list at its end, on screen: the read mark
    // may be due.
    void incomingRowShownAtEnd();
    // A comment thread's newest page is asked for with "thread_open" of its post.
    void newestThreadPageWanted(qint64 channelId, qint64 postId);

public slots:
    void onMessagesFirstVisibleItemChanged(const QVariantList &indexPath);
    void onMessagesAtBeginningChanged(bool atBeginning);
    // The paging and restore side; the read mark and the button are the conversation's.
    void onMessagesAtEndChanged(bool atEnd);
    void onReplyPreviewTapped(qint64 messageId);
    void onRefreshHistory();
    void onHistoryMoreTimeout();
    void onHistoryRestoreTimeout();
    void onHistoryPageTimeout();

private:
    // Everything that belonged to the rows of the chat shown before.
    void clearRowsAndPaging();

    PartContext &m_context;
    const OpenChat &m_openChat;
    HistoryRows m_rows;
    std::unique_ptr<ReplyPreviews> m_previews;
    std::unique_ptr<HistoryPaging> m_paging;
    std::unique_ptr<HistoryRowUpdates> m_updates;
    std::unique_ptr<HistoryFileRows> m_files;
};
