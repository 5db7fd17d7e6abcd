#pragma once
// The open chat's message history: the pages the backend delivers ("history_begin" ..
// "history_end"), older pages while the user scrolls up, the scroll restore after a page was
// put in front, the jump to a message, the rows' live updates (new messages, edits,
// reactions, comment counts, deletions, send states, senders' names and pictures), the reply
// previews and the downloads the rows wait for.
//
// The chat page creates the message list view and its model; this class fills the model and
// scrolls the list. It reads the open chat through OpenChat, sends and logs through the part's
// context, learns of files from the context's FileTransfers and asks the conversation part for
// the rest through Host. Everything runs on the interface thread.
#include "conversation/history/message_id_index.h"
#include "ui_kit/open_chat.h"
#include "ui_kit/lru_cache.h"
#include "ui_kit/part_context.h"

#include <bb/cascades/datamodel.h>
#include <bb/cascades/listview.h>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

class ChatListController;
struct MessageRowContext;

class MessageHistory : public QObject {
    Q_OBJECT
public:
    // What the history needs from the part that owns it.
    class Host {
    public:
        // The list reached its end after a first page: send the read mark when due.
        virtual void maybeSendReadForCurrentChatAtEnd() = 0;
        virtual void setJumpToBottomVisible(bool visible) = 0;
        // Rows left the list ("messages_deleted"): the reply and edit targets and the
        // selection that named them follow.
        virtual void messageRowsRemoved(const QSet<qint64> &ids) = 0;
        // A comment thread's newest page is asked for again with "thread_open": the open
        // chat's pending thread-open ids become these, so that the answer is taken.
        virtual void setPendingThreadOpen(qint64 channelId, qint64 postId) = 0;

    protected:
        ~Host() = default;
    };

    // The page's lifetime without its "history_end" before it is ended here.
    static constexpr int kPageTimeoutMs = 15000;

    // openChat: the conversation's open chat, which owns this history.
    MessageHistory(PartContext &context, Host &host, const OpenChat &openChat, bb::cascades::ListView *list,
                   bb::cascades::ArrayDataModel *model, QObject *parent = nullptr);
    ~MessageHistory() override;

    // Registers the history's event handlers; "message_new" runs after the chat list's own
    // handling, through the chat list's open-chat handlers.
    void registerEventHandlers(ChatListController &chatList);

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
    // Asks for the newest page again: "history %1 <limit>" for a chat, "thread_open" in a
    // comment thread.
    void requestNewestPage(int limit);

    // Jump to a message: any caller starts one here; attemptScrollToPendingMessage() is one
    // step, run again after every page.
    void startJump(qint64 messageId);
    void attemptScrollToPendingMessage();
    void requestMoreHistoryFrom(qint64 fromMessageId);

    // Row lookups by message id; -1 when the row is not in the model.
    int findMessageIndexById(qint64 id) const;
    int findMessageRowIndexById(qint64 id) const;

    // Reply previews.
    QString makeReplyPreviewForMessageId(qint64 id) const;
    void requestReplyPreviewForMessageId(qint64 id);
    void updateReplyPreviewsInModel();
    void scheduleReplyPreviewsRebuild();

    // Rows.
    void annotateMessageSenderGrouping(QVariantMap &row, const QVariantMap *previous);
    void recomputeMessageSenderGroupingAll();
    void updateSenderInfoForUser(qint64 userId, const QString &name, qint64 photoSmallId);
    void removeMessagesFromModel(const QList<qint64> &ids);

    // Files of the rows: an arrived file's path, a sender's picture and a shared copy go into
    // the rows that show them (in the list and in the page buffer).
    void setFileLocalPath(qint64 fileId, const QString &path);
    void setSenderAvatarPath(qint64 fileId, const QString &path);
    void setFileSharedPath(qint64 fileId, const QString &path);
    // Redraws the rows near the visible ones that show the file (its progress or its playing
    // state changed); rows further away are drawn afresh when they scroll in.
    void touchRowsShowingFile(qint64 fileId);

    // Event handlings, also for tests that feed events directly.
    void handleHistoryBegin(const QVariantMap &event);
    void handleHistoryClear(const QVariantMap &event);
    void handleMessage(const QVariantMap &event);
    void handleHistoryEnd(const QVariantMap &event);
    void handleMessageNew(const QVariantMap &event);
    void handleMessageUpdate(const QVariantMap &event);
    void handleMessageReactions(const QVariantMap &event);
    void handleMessageReplyCount(const QVariantMap &event);
    void handleMessagesDeleted(const QVariantMap &event);
    void handleMessageSendAcked(const QVariantMap &event);
    void handleMessageSendFailed(const QVariantMap &event);
    void handleMessageSendSucceeded(const QVariantMap &event);
    void handleMessagePreview(const QVariantMap &event);
    void handleConnectionState(const QVariantMap &event);
    void handleUser(const QVariantMap &event);

    bb::cascades::ListView *list() const { return m_list; }
    const MessageIdIndex &messageIdIndex() const { return m_index; }
    bb::cascades::ArrayDataModel *model() const { return m_model; }

    // -- Paging state (read by the conversation part; the jump fields are also written by
    // callers that open a chat around a message).
    QVariantList historyPageBuffer;
    QSet<qint64> messageIdsInView;
    bool historyLoading = false;
    bool historyOlderPage = false;
    bool historyNoMore = false;
    qint64 historyFromMessageId = 0;
    // An older page brought at least one message older than the one it started from. The
    // backend asks for older pages including the starting message and the one after it, so at
    // the first message of a chat the page is not empty but holds nothing older.
    bool historyPageHadOlder = false;
    qint64 historyGeneration = 0;
    QTimer historyMoreTimer;
    QTimer historyRestoreTimer;
    // Ends a page whose "history_end" does not come.
    QTimer historyPageTimeoutTimer;
    qint64 restoreAnchorId = 0;
    qint64 restoreTargetId = 0;
    int restoreTriesLeft = 0;
    bool messagesAtBeginning = false;
    bool messagesAtEnd = false;
    int firstVisibleMessageIndex = -1;
    qint64 pendingScrollMessageId = 0;
    int jumpAttemptsLeft = 0;
    bool historyJumpSent = false;

    // A sent message's temporary id → its final id, so that late events under the temporary
    // id reach the final row.
    QHash<qint64, qint64> sentMessageFinalIds;
    // Ids of rows in historyPageBuffer that came as "message_new" during a first page; they
    // stay in the buffer when the page starts over.
    QSet<qint64> liveRowIdsInPageBuffer;

    // -- Reply previews.
    QHash<qint64, QString> replyPreviewCache;
    QSet<qint64> replyPreviewRequestedIds;
    bool replyPreviewsRebuildPending = false;
    // Rebuilds run so far (for tests and benchmarks).
    int replyPreviewRebuildCount = 0;

signals:
    // "history_clear" emptied the list: per-chat state of the rows' drawing (the item
    // provider's requested files and video-message boxes, the pending download) goes too.
    void historyCleared();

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
    void onReplyPreviewsRebuildTimeout();

private:
    struct RowRef;
    RowRef findRow(qint64 id) const;
    qint64 currentChatId() const { return m_openChat.currentChatId; }
    bool isStale(const QVariantMap &event) const;
    bool isOpenChatEvent(const QVariantMap &event) const;
    qint64 resolveMessageId(qint64 id) const;
    int findBufferIndexById(qint64 id) const;
    qint64 oldestLoadedMessageId() const;
    MessageRowContext rowContext();
    void setPageLoading(bool older, qint64 fromMessageId);
    void endPage(bool pageIsFirst, bool hasCount, qint64 count);
    void flushPageBuffer(bool pageIsFirst);
    void resetPageBuffer();
    void clearRowsAndPaging();
    void scrollToEnd();
    void keepNewestRowInView(int index);
    void giveUpJump(const QString &logLine);
    void sendHistoryJump(const QString &logLine);
    void writeRowBack(bool inModel, int index, const QVariantMap &row);

    // The pending file's progress as the list's properties the rows draw from.
    void showPendingFile(qint64 previous, qint64 current);
    void showPendingProgress(qint64 fileId, qint64 downloaded, qint64 total);
    template <typename Update>
    void updateRows(Update update);

    PartContext &m_context;
    Host &m_host;
    const OpenChat &m_openChat;
    // Row index hints by message id (checked before use).
    mutable LruCache<qint64, int> m_indexHints;
    QPointer<bb::cascades::ListView> m_list;
    QPointer<bb::cascades::ArrayDataModel> m_model;
    ChatListController *m_chatList = nullptr;
    MessageIdIndex m_index;
};
