// History pages: the generation rule, the page buffer and its flush, older pages, the scroll
// restore after a page was put in front, the jump to a message and the refresh.
#include "conversation/history/message_history.h"

#include "ui_kit/file_transfers.h"

#include "conversation/history/message_rows.h"
#include "ui_kit/value_maps.h"

#include <bb/cascades/datamodel.h>
#include <bb/cascades/listview.h>

#include <algorithm>

namespace {
const QString kClear = QStringLiteral("clear");
const QString kGen = QStringLiteral("gen");
}  // namespace

// The page's generation is kept, and stale events are judged against it. A "clear" of "true"
// starts a first page, so setPageLoading gets false for it and true for any other page with its
// "from_message_id". Events of another chat and generations below 1 are ignored.
void MessageHistory::handleHistoryBegin(const QVariantMap &event) {
    if (!isOpenChatEvent(event)) return;
    const qint64 gen = eventInt64(event, kGen);
    if (gen < 1) return;
    historyGeneration = gen;
    const bool clear = eventText(event, kClear) == QLatin1String("true");
    setPageLoading(!clear, eventInt64(event, QStringLiteral("from_message_id")));
    resetPageBuffer();
    // A page that starts over may bring older history again, so the no-more mark from earlier
    // older pages is lifted.
    if (clear) historyNoMore = false;
}

// Drops the rows of a page that starts over. New messages that came during a first page
// stay: the page that follows does not bring them again.
void MessageHistory::resetPageBuffer() {
    // Only rows named in liveRowIdsInPageBuffer survive. Every other buffered row is dropped
    // together with its id.
    QVariantList kept;
    for (const QVariant &value : qAsConst(historyPageBuffer)) {
        const qint64 id = rowInt(value.toMap(), rowkey::id);
        if (liveRowIdsInPageBuffer.contains(id))
            kept.append(value);
        else
            messageIdsInView.remove(id);  // its row is gone: a later event for it builds it again
    }
    historyPageBuffer = kept;
}

// Events of another chat, and stale ones, are ignored. Otherwise the page in flight stops loading,
// and the rows, restore state and edge flags of the list start over.
void MessageHistory::handleHistoryClear(const QVariantMap &event) {
    if (!isOpenChatEvent(event) || isStale(event)) return;
    setPageLoading(false, 0);
    historyNoMore = false;
    messageIdsInView.clear();
    resetPageBuffer();
    // The id set was emptied above, so the kept live rows' ids go back in. A later "message" for
    // one of them then merges into its buffered row instead of building a second one.
    for (const QVariant &value : qAsConst(historyPageBuffer))
        messageIdsInView.insert(rowInt(value.toMap(), rowkey::id));
    m_context.files().dropQueuedMedia();
    restoreAnchorId = 0;
    restoreTargetId = 0;
    restoreTriesLeft = 0;
    historyRestoreTimer.stop();
    messagesAtBeginning = false;
    messagesAtEnd = false;
    firstVisibleMessageIndex = -1;
    if (m_model) m_model->clear();
    // The index hints name model positions, which no longer exist once the model is cleared.
    m_indexHints.clear();
    m_context.appendLog(QStringLiteral("[event] history_clear\n"));
    emit historyCleared();
}

void MessageHistory::handleMessage(const QVariantMap &event) {
    if (!isOpenChatEvent(event) || isStale(event)) return;
    const qint64 id = resolveMessageId(eventInt64(event, rowkey::id));
    if (id < 1) return;
    // During an older page, a row older than the page's starting id shows the page brought older
    // history. endPage reads this to decide whether history has run out.
    if (historyLoading && historyOlderPage && id < historyFromMessageId) historyPageHadOlder = true;
    MessageRowContext ctx = rowContext();
    // A known id is merged into its existing row, wherever it lives: the model first, else the
    // page buffer.
    if (messageIdsInView.contains(id)) {
        int index = findMessageIndexById(id);
        const bool inModel = index >= 0;
        if (!inModel) index = findBufferIndexById(id);
        if (index < 0) return;  // removed meanwhile: not built again
        QVariantMap row = inModel ? m_model->value(index).toMap() : historyPageBuffer.at(index).toMap();
        const RowMerge merge = mergeMessageIntoRow(row, event, ctx);
        if (!merge.changed) return;
        writeRowBack(inModel, index, row);
        // Edited text may be quoted by reply previews, so one rebuild is scheduled unless one is
        // already pending.
        if (merge.textChanged && !replyPreviewsRebuildPending) scheduleReplyPreviewsRebuild();
        return;
    }
    messageIdsInView.insert(id);
    QVariantMap row = buildRowFromMessage(event, ctx);
    // While a page loads, or before a model exists, a new row waits in the buffer. It enters the
    // model, sorted by id, at the page's end.
    if (historyLoading || !m_model) {
        historyPageBuffer.append(row);
        return;
    }
    // The appended row's sender grouping is judged against the current last row, or against
    // nothing when the list is empty.
    const QVariantMap previous = m_model->isEmpty() ? QVariantMap() : m_model->value(m_model->size() - 1).toMap();
    annotateSenderGrouping(row, m_model->isEmpty() ? nullptr : &previous, ctx);
    m_model->append(QVariant(row));
}

void MessageHistory::handleHistoryEnd(const QVariantMap &event) {
    if (!isOpenChatEvent(event) || isStale(event)) return;
    // An end without a page in flight (a page already ended here after its timeout) has
    // nothing to put in and must not move the list.
    if (!historyLoading) return;
    m_context.appendLog(QStringLiteral("[event] history_end\n"));
    // "count" is passed as present, so this end can mark the history as exhausted. A timed-out
    // page never can.
    endPage(eventText(event, kClear) == QLatin1String("true"), true, eventInt64(event, QStringLiteral("count")));
}

void MessageHistory::onHistoryPageTimeout() {
    if (!historyLoading) return;
    m_context.appendLog(
        QStringLiteral("ui: history page timed out chat=%1 gen=%2\n").arg(currentChatId()).arg(historyGeneration));
    // What arrived of the page is shown; without a count the page says nothing about older
    // history.
    endPage(!historyOlderPage, false, 0);
}

void MessageHistory::endPage(bool pageIsFirst, bool hasCount, qint64 count) {
    historyPageTimeoutTimer.stop();
    flushPageBuffer(pageIsFirst);
    // An older page with a starting id and a count ends the history when it brought no rows or
    // none older than that id. For example, "history_more" from 500 that only returns rows 500 and
    // up sets historyNoMore.
    if (historyLoading && historyOlderPage && historyFromMessageId >= 1 && hasCount &&
        (count < 1 || !historyPageHadOlder)) {
        historyNoMore = true;
        m_context.appendLog(QStringLiteral("[event] history_no_more\n"));
    }
    // A first page with no pending jump shows the newest rows, hides the jump-to-bottom button and
    // may send the read mark.
    if (pageIsFirst && pendingScrollMessageId < 1) {
        scrollToEnd();
        m_host.setJumpToBottomVisible(false);
        m_host.maybeSendReadForCurrentChatAtEnd();
    } else if (!pageIsFirst && restoreAnchorId >= 1 && historyOlderPage) {
        restoreTargetId = restoreAnchorId;
        restoreTriesLeft = 4;
        historyRestoreTimer.start(30);
    }
    restoreAnchorId = 0;
    historyLoading = false;
    historyOlderPage = false;
    historyFromMessageId = 0;
    // Every page's end retries a pending jump, since the new rows may contain its target.
    attemptScrollToPendingMessage();
}

// The page enters the model in one step, oldest row first.
void MessageHistory::flushPageBuffer(bool pageIsFirst) {
    if (historyPageBuffer.isEmpty() || !m_model) return;
    QVariantList page;
    page.reserve(historyPageBuffer.size());
    // The buffer is copied in reverse. A buffer filled newest first then runs oldest first, and
    // anything still out of order is stable-sorted below.
    for (auto it = historyPageBuffer.crbegin(); it != historyPageBuffer.crend(); ++it) page.append(*it);
    const auto byId = [](const QVariant &a, const QVariant &b) {
        return rowInt(a.toMap(), rowkey::id) < rowInt(b.toMap(), rowkey::id);
    };
    // New messages that came during the page were buffered in arrival order behind it.
    if (!std::is_sorted(page.cbegin(), page.cend(), byId)) std::stable_sort(page.begin(), page.end(), byId);
    historyPageBuffer.clear();
    // The live ids name buffered rows, so they are cleared together with the buffer.
    liveRowIdsInPageBuffer.clear();
    // Rows newer than every shown row (new messages while an older page was in flight) go
    // after them, not in front.
    int split = page.size();
    // Example: the newest shown row is 900 and the page holds 400–449 plus a live 901. The split
    // stops before 901, so 400–449 go in front and 901 is appended after 900.
    if (!pageIsFirst && !m_model->isEmpty()) {
        const qint64 newestShown = rowInt(m_model->value(m_model->size() - 1).toMap(), rowkey::id);
        while (split > 0 && rowInt(page.at(split - 1).toMap(), rowkey::id) > newestShown) --split;
    }
    QVariantList front = page.mid(0, split);
    QVariantList back = page.mid(split);
    MessageRowContext ctx = rowContext();
    // Each row is grouped against the row before it in the same run.
    const auto annotate = [&ctx](QVariantList &rows, QVariantMap previous) {
        for (int i = 0; i < rows.size(); ++i) {
            QVariantMap row = rows.at(i).toMap();
            annotateSenderGrouping(row, previous.isEmpty() ? nullptr : &previous, ctx);
            rows[i] = row;
            previous = row;
        }
    };
    annotate(front, QVariantMap());
    // The back rows continue from the model's current last row, so the first of them is grouped
    // against it.
    if (!back.isEmpty()) annotate(back, m_model->value(m_model->size() - 1).toMap());
    if (pageIsFirst) {
        m_model->append(front);
    } else if (!front.isEmpty()) {
        // Every model index shifts by front.size(), so the index hints are dropped.
        m_model->insert(0, front);
        m_indexHints.clear();
        // The row that used to be first now follows front's last row. Its grouping is recomputed
        // and written back only if it changed, which avoids a needless redraw.
        if (m_model->size() > front.size()) {
            QVariantMap after = m_model->value(front.size()).toMap();
            const QVariantMap before = after;
            const QVariantMap last = front.last().toMap();
            annotateSenderGrouping(after, &last, ctx);
            if (after != before) m_model->replace(front.size(), after);
        }
    }
    if (!back.isEmpty()) m_model->append(back);
    // New rows may be the targets of reply quotes already in the list.
    updateReplyPreviewsInModel();
}

// -- Older pages.

void MessageHistory::onMessagesFirstVisibleItemChanged(const QVariantList &indexPath) {
    if (indexPath.isEmpty() || currentChatId() == 0 || !m_model || m_model->isEmpty()) return;
    if (historyLoading || historyNoMore) return;
    // A list resting at its end with more than 8 rows is not reading older rows. A shorter list
    // may still show its top while at its end.
    if (messagesAtEnd && m_model->size() > 8) return;
    firstVisibleMessageIndex = indexPath.last().toInt();
    // Within the first seven rows, an older page is asked for after 150 ms. A running timer is not
    // restarted, so rapid scroll changes produce one request.
    if (firstVisibleMessageIndex <= 6 && !historyMoreTimer.isActive()) historyMoreTimer.start(150);
}

void MessageHistory::onMessagesAtBeginningChanged(bool atBeginning) {
    messagesAtBeginning = atBeginning;
    if (!atBeginning) return;
    firstVisibleMessageIndex = 0;
    if (historyLoading || historyNoMore) return;
    const int rows = m_model ? m_model->size() : 0;
    // Example: 5 rows fit on screen, so the list is at both ends. Since rows <= 8, older history
    // is still asked for.
    if ((rows <= 8 || !messagesAtEnd) && !historyMoreTimer.isActive()) historyMoreTimer.start(150);
}

void MessageHistory::onMessagesAtEndChanged(bool atEnd) {
    messagesAtEnd = atEnd;
    // Reaching the end while a restore target waits makes the restore run at once.
    if (atEnd && restoreTargetId >= 1 && !historyRestoreTimer.isActive()) historyRestoreTimer.start(0);
}

void MessageHistory::onHistoryMoreTimeout() {
    const qint64 oldest = oldestLoadedMessageId();
    restoreAnchorId = 0;
    // While a jump is pending, no anchor is taken, because the jump does its own scrolling.
    if (pendingScrollMessageId < 1 && m_model && !m_model->isEmpty()) {
        const int index =
            firstVisibleMessageIndex >= 0 && firstVisibleMessageIndex < m_model->size() ? firstVisibleMessageIndex : 0;
        restoreAnchorId = rowInt(m_model->value(index).toMap(), rowkey::id);
    }
    requestMoreHistoryFrom(oldest);
}

void MessageHistory::requestMoreHistoryFrom(qint64 fromMessageId) {
    if (currentChatId() == 0 || !m_model || m_model->isEmpty() || historyLoading || historyNoMore) return;
    if (fromMessageId < 1) return;
    // Rows still buffered from an earlier page are dropped before the new page starts. Live rows
    // are kept.
    resetPageBuffer();
    setPageLoading(true, fromMessageId);
    m_context.appendLog(QStringLiteral("ui: history_more chat=%1 from=%2\n").arg(currentChatId()).arg(fromMessageId));
    const OpenChat &chat = m_openChat;
    // Inside a comment thread the page is asked for by the thread's id; otherwise by the chat
    // alone. Each request asks for 50 rows.
    if (chat.threadMode && chat.messageThreadId >= 1)
        m_context.sendLine(QStringLiteral("thread_more %1 %2 %3 50")
                               .arg(currentChatId())
                               .arg(chat.messageThreadId)
                               .arg(fromMessageId));
    else
        m_context.sendLine(QStringLiteral("history_more %1 %2 50").arg(currentChatId()).arg(fromMessageId));
}

// -- Scroll restore.

void MessageHistory::onHistoryRestoreTimeout() {
    if (restoreTargetId < 1) return;
    // The scroll happens only while the list sits at its beginning or end. A target no longer in
    // the model is dropped without scrolling.
    if (messagesAtEnd || messagesAtBeginning) {
        const qint64 target = restoreTargetId;
        restoreTargetId = 0;
        restoreTriesLeft = 0;
        const int index = findMessageIndexById(target);
        if (m_list && index >= 0) m_list->scrollToItem(QVariantList{index}, bb::cascades::ScrollAnimation::None);
        return;
    }
    // Tries count down on each timeout. Starting from 4, the timer fires four times in all (30 ms,
    // then 120 ms apart) before the target is dropped.
    if (restoreTriesLeft <= 0 || --restoreTriesLeft <= 0) {
        restoreTargetId = 0;
        restoreTriesLeft = 0;
        return;
    }
    historyRestoreTimer.start(120);
}

// -- Jump to a message.

void MessageHistory::startJump(qint64 messageId) {
    if (messageId < 1) return;
    pendingScrollMessageId = messageId;
    // Eight older pages may be fetched before falling back to a jump page.
    jumpAttemptsLeft = 8;
    historyJumpSent = false;
    attemptScrollToPendingMessage();
}

void MessageHistory::giveUpJump(const QString &logLine) {
    m_context.appendLog(logLine);
    pendingScrollMessageId = 0;
    jumpAttemptsLeft = 0;
    historyJumpSent = false;
}

void MessageHistory::sendHistoryJump(const QString &logLine) {
    // A comment thread has no page around a message of its own: a whole-chat page would fill
    // the thread with the discussion chat's other messages.
    if (m_openChat.threadMode) {
        giveUpJump(QStringLiteral("ui: jump-to-message: not in loaded thread history (give up)\n"));
        return;
    }
    historyJumpSent = true;
    m_context.appendLog(logLine.arg(currentChatId()).arg(pendingScrollMessageId));
    historyNoMore = false;
    setPageLoading(false, 0);
    // A jump page is not an older page: its rows wait in the buffer until its end, and the history
    // may have more again.
    m_context.sendLine(QStringLiteral("history_jump %1 %2 40 40").arg(currentChatId()).arg(pendingScrollMessageId));
}

void MessageHistory::attemptScrollToPendingMessage() {
    if (pendingScrollMessageId < 1) return;
    const int index = findMessageIndexById(pendingScrollMessageId);
    if (m_list && index >= 0) {
        m_list->scrollToItem(QVariantList{index}, bb::cascades::ScrollAnimation::None);
        pendingScrollMessageId = 0;
        jumpAttemptsLeft = 0;
        return;
    }
    // A page in flight will call this again when it ends.
    if (historyLoading) return;  // the page's end tries again
    if (historyNoMore) {
        giveUpJump(QStringLiteral("ui: jump-to-message: not found (no more history)\n"));
        return;
    }
    const qint64 oldest = oldestLoadedMessageId();
    // With no rows loaded there is nothing to compare against, so the jump waits.
    if (oldest == 0) return;
    // A target newer than the oldest loaded row, yet not found, cannot come from older pages. A
    // jump page is asked for once, and if that already happened the jump gives up.
    if (pendingScrollMessageId >= oldest) {
        if (historyJumpSent)
            giveUpJump(QStringLiteral("ui: jump-to-message: not in loaded history range (give up)\n"));
        else
            sendHistoryJump(QStringLiteral("ui: jump-to-message: history_jump chat=%1 msg=%2\n"));
        return;
    }
    // For a target older than every loaded row, another older page is fetched while attempts
    // remain. After that comes one jump page, and then giving up.
    if (jumpAttemptsLeft > 0) {
        --jumpAttemptsLeft;
        requestMoreHistoryFrom(oldest);
    } else if (historyJumpSent) {
        giveUpJump(QStringLiteral("ui: jump-to-message: not found (give up)\n"));
    } else {
        sendHistoryJump(QStringLiteral("ui: jump-to-message: fallback history_jump chat=%1 msg=%2\n"));
    }
}

void MessageHistory::onReplyPreviewTapped(qint64 messageId) {
    if (messageId >= 1 && currentChatId() != 0) startJump(messageId);
}

// -- Refresh.

void MessageHistory::onRefreshHistory() {
    if (currentChatId() == 0) {
        m_context.appendLog(QStringLiteral("ui: select chat first\n"));
        return;
    }
    m_context.appendLog(QStringLiteral("ui: refresh history chat=%1\n").arg(currentChatId()));
    requestNewestPage(60);
}

void MessageHistory::requestNewestPage(int limit) {
    if (currentChatId() == 0) return;
    beginFirstPage();
    const OpenChat &chat = m_openChat;
    // A thread with both its origin channel and post known asks for its newest page with
    // "thread_open" for 60 rows. Any other case asks for "history" of the chat with limit.
    if (chat.threadMode && chat.threadOriginChannelId != 0 && chat.threadOriginPostId >= 1) {
        // The thread's newest page comes with its "thread_open" answer.
        m_host.setPendingThreadOpen(chat.threadOriginChannelId, chat.threadOriginPostId);
        m_context.appendLog(QStringLiteral("ui: thread_open channel=%1 post=%2\n")
                                .arg(chat.threadOriginChannelId)
                                .arg(chat.threadOriginPostId));
        m_context.sendLine(
            QStringLiteral("thread_open %1 %2 60").arg(chat.threadOriginChannelId).arg(chat.threadOriginPostId));
        return;
    }
    m_context.sendLine(QStringLiteral("history %1 %2").arg(currentChatId()).arg(limit));
}
