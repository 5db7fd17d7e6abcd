#pragma once
// The open chat's history pages: the pages the backend delivers ("history_begin" ..
// "history_end", only those of the generation asked for last), put into the list in one step
// each; older pages while the user scrolls up, with the scroll restored to the row that was
// first visible (at once when the page ends, and again by the restore timer while the list
// settles); a pull back to the top during that restore is the user's and asks for the next
// page once the restore ends; a page whose "history_end" does not come, ended after
// kPageTimeoutMs; the
// jump to a message across pages; and the newest page asked for again (a refresh, a cleared
// history, a comment thread's "thread_open").
#include "conversation/history/history_rows.h"
#include "ui_kit/open_chat.h"
#include "ui_kit/part_context.h"

#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

class ReplyPreviews;

class HistoryPaging : public QObject {
    Q_OBJECT
public:
    static constexpr int kPageTimeoutMs = 15000;
    // While the list stays at its end, rows far above the screen beyond this many are let go,
    // at least kLetGoBlock at a time (the list changes once per block), and paged in again like
    // any older rows when the user scrolls up: a chat open for hours holds no more than this.
    static constexpr int kRowsKeptAtEnd = 400;
    static constexpr int kLetGoBlock = 100;

    HistoryPaging(PartContext &context, const OpenChat &openChat, HistoryRows &rows, ReplyPreviews &previews,
                  QObject *parent = nullptr);

    void handleHistoryBegin(const QVariantMap &event);
    void handleHistoryClear(const QVariantMap &event);
    void handleMessage(const QVariantMap &event);
    void handleHistoryEnd(const QVariantMap &event);
    // An event of another generation than the one asked for last.
    bool isStale(const QVariantMap &event) const;

    // A first page was asked for: rows go to the page buffer until its end.
    void beginFirstPage();
    // Paging starts over (another chat, or none): timers stopped, nothing in flight.
    void reset();
    void stopTimers();
    void requestMoreFrom(qint64 fromMessageId);
    // New rows came at the end: the oldest beyond kRowsKeptAtEnd are let go when the user stays
    // at the end and nothing else holds the rows (a page in flight, a scroll restore, a jump,
    // a selection).
    void letGoRowsFarAbove();
    // "history <chat> <limit>" for a chat; in a comment thread newestThreadPageWanted.
    void requestNewestPage(int limit);

    // -- The jump to a message. startJump tries at once; the page ends try again.
    void startJump(qint64 messageId);
    // The chat opens around this message (its "open" names it).
    void jumpAfterOpen(qint64 messageId);
    void cancelJump();
    void attemptJump();
    // A chat was opened: a target set before stays, with its attempts.
    void keepJumpForOpenedChat();

    bool loading() const { return m_loading; }
    // The page in flight is an older one (not a first page).
    bool olderPage() const { return m_olderPage; }
    bool noMore() const { return m_noMore; }
    qint64 generation() const { return m_generation; }
    qint64 restoreAnchorId() const { return m_restoreAnchorId; }
    qint64 restoreTargetId() const { return m_restoreTargetId; }
    qint64 pendingJumpId() const { return m_jumpTarget; }
    int jumpAttemptsLeft() const { return m_jumpAttemptsLeft; }
    bool jumpSent() const { return m_jumpSent; }
    const QTimer &moreTimer() const { return m_moreTimer; }
    const QTimer &restoreTimer() const { return m_restoreTimer; }
    const QTimer &pageTimeoutTimer() const { return m_pageTimeoutTimer; }

signals:
    // "history_clear" emptied the list.
    void historyCleared();
    // A first page ended with the list at its newest row.
    void newestPageShown();
    // The comment thread's newest page comes with the answer to "thread_open" for its post.
    void newestThreadPageWanted(qint64 channelId, qint64 postId);

public slots:
    void onFirstVisibleItemChanged(const QVariantList &indexPath);
    void onAtBeginningChanged(bool atBeginning);
    void onAtEndChanged(bool atEnd);
    void onRefresh();
    // Each stops its timer first, so a direct call stands for the timer's own.
    void onMoreTimeout();
    void onRestoreTimeout();
    void onPageTimeout();

private:
    qint64 currentChatId() const { return m_openChat.currentChatId; }
    bool isOpenChatEvent(const QVariantMap &event) const;
    void setPageLoading(bool older, qint64 fromMessageId);
    void endPage(bool pageIsFirst, bool hasCount, qint64 count);
    void flushPage(bool pageIsFirst);
    void armRestore();
    void endRestore();
    void giveUpJump(const QString &logLine);
    void sendHistoryJump(const QString &logLine);

    PartContext &m_context;
    const OpenChat &m_openChat;
    HistoryRows &m_rows;
    ReplyPreviews &m_previews;

    bool m_loading = false;
    bool m_olderPage = false;
    bool m_noMore = false;
    qint64 m_fromMessageId = 0;
    // An older page brought at least one message older than the one it started from. The
    // backend asks for older pages including the starting message and the one after it, so at
    // the first message of a chat the page is not empty but holds nothing older.
    bool m_pageHadOlder = false;
    qint64 m_generation = 0;
    QTimer m_moreTimer;
    QTimer m_restoreTimer;
    QTimer m_pageTimeoutTimer;
    qint64 m_restoreAnchorId = 0;
    qint64 m_restoreTargetId = 0;
    int m_restoreTriesLeft = 0;
    // While a restore runs: the list was reported away from its top (the restore's own
    // scroll), and then back at the top, which only the user's pull does.
    bool m_restoreLeftTop = false;
    bool m_pulledDuringRestore = false;
    qint64 m_jumpTarget = 0;
    int m_jumpAttemptsLeft = 0;
    bool m_jumpSent = false;
};
