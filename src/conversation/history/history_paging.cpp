/*
 * Drives the open chat's history pages from backend events and list scroll signals. A page starts
 * with handleHistoryBegin or a request (beginFirstPage, requestMoreFrom, sendHistoryJump), and
 * handleMessage buffers its rows while loading. It ends through handleHistoryEnd or the page
 * timeout, both of which reach endPage. endPage flushes the buffer into the model in one step,
 * decides whether older history is exhausted, scrolls to the end or arms the scroll restore, and
 * retries a pending jump. Events of another chat, or of a generation other than the last begun,
 * are dropped.
 */
#include "conversation/history/history_paging.h"

#include "conversation/history/message_rows.h"
#include "conversation/history/reply_previews.h"
#include "event_link/command_lines.h"
#include "event_link/event_fields.h"
#include "ui_kit/file_transfers.h"
#include "ui_kit/message_list_values.h"
#include "ui_kit/value_maps.h"

#include <bb/cascades/datamodel.h>
#include <bb/cascades/listview.h>

#include <algorithm>

using corvid::Command;
using corvid::EventMember;

namespace {
// A jump pages back at most this many times before it asks for the page around the message.
constexpr int kJumpAttempts = 8;
}  // namespace

HistoryPaging::HistoryPaging(PartContext &context, const OpenChat &openChat, HistoryRows &rows, ReplyPreviews &previews,
                             QObject *parent)
    : QObject(parent), m_context(context), m_openChat(openChat), m_rows(rows), m_previews(previews) {
    m_moreTimer.setSingleShot(true);
    m_restoreTimer.setSingleShot(true);
    m_pageTimeoutTimer.setSingleShot(true);
    connect(&m_moreTimer, &QTimer::timeout, this, &HistoryPaging::onMoreTimeout);
    connect(&m_restoreTimer, &QTimer::timeout, this, &HistoryPaging::onRestoreTimeout);
    connect(&m_pageTimeoutTimer, &QTimer::timeout, this, &HistoryPaging::onPageTimeout);
}

bool HistoryPaging::isOpenChatEvent(const QVariantMap &event) const {
    // Chat id 0 never matches, so events without a chat id are dropped even when no chat is open.
    const qint64 chatId = corvid::eventInt64(event, EventMember::ChatId);
    return chatId != 0 && chatId == currentChatId();
}

bool HistoryPaging::isStale(const QVariantMap &event) const {
    const qint64 gen = corvid::eventInt64(event, EventMember::Gen);
    // Stale only when both generations are known. Example: with generation 3 current, an event of
    // gen 2 is stale, while one without gen passes; before any begin every event passes.
    return m_generation >= 1 && gen >= 1 && gen != m_generation;
}

// The jump target is not touched here; cancelJump clears it separately.
void HistoryPaging::reset() {
    m_moreTimer.stop();
    m_restoreTimer.stop();
    m_pageTimeoutTimer.stop();
    m_loading = false;
    m_olderPage = false;
    m_noMore = false;
    m_fromMessageId = 0;
    m_generation = 0;
    m_restoreAnchorId = 0;
    endRestore();
}

void HistoryPaging::stopTimers() {
    m_moreTimer.stop();
    m_restoreTimer.stop();
}

void HistoryPaging::beginFirstPage() {
    m_noMore = false;
    setPageLoading(false, 0);
}

// Every page start clears m_pageHadOlder and restarts the timeout at kPageTimeoutMs.
void HistoryPaging::setPageLoading(bool older, qint64 fromMessageId) {
    m_loading = true;
    m_olderPage = older;
    m_fromMessageId = fromMessageId;
    m_pageHadOlder = false;
    m_pageTimeoutTimer.start(kPageTimeoutMs);
}

// -- Pages.

void HistoryPaging::handleHistoryBegin(const QVariantMap &event) {
    // A begin is not checked for staleness: it sets the generation that later events are checked
    // against. A gen below 1 is ignored.
    if (!isOpenChatEvent(event)) return;
    const qint64 gen = corvid::eventInt64(event, EventMember::Gen);
    if (gen < 1) return;
    m_generation = gen;
    const bool clear = corvid::eventBool(event, EventMember::Clear);
    // A clearing begin is a first page; any other is an older page from the event's starting
    // message id.
    setPageLoading(!clear, corvid::eventInt64(event, EventMember::FromMessageId));
    m_rows.dropPageRows();
    if (clear) m_noMore = false;
}

void HistoryPaging::handleHistoryClear(const QVariantMap &event) {
    if (!isOpenChatEvent(event) || isStale(event)) return;
    // A clear restarts loading as a first page. Reply texts of the shown rows are saved before
    // those rows leave. Queued media is dropped, the restore and the list position are forgotten,
    // and only then is the model emptied and historyCleared emitted.
    setPageLoading(false, 0);
    m_noMore = false;
    m_previews.keepTextsOfLeavingRows(m_rows.shownIds());
    m_rows.keepOnlyLiveRows();
    m_context.files().dropQueuedMedia();
    m_restoreAnchorId = 0;
    endRestore();
    m_restoreTimer.stop();
    m_rows.forgetPosition();
    m_rows.clearModel();
    m_context.appendLog(QStringLiteral("[event] history_clear"));
    emit historyCleared();
}

void HistoryPaging::handleMessage(const QVariantMap &event) {
    if (!isOpenChatEvent(event) || isStale(event)) return;
    // Ids that resolve below 1 are dropped.
    const qint64 id = m_rows.resolve(corvid::eventInt64(event, EventMember::Id));
    if (id < 1) return;
    // Set only for an older page and a message strictly older than its start. Example: a page from
    // 1000 that brings only 1000 and 1001 leaves it false, which endPage reads as the chat's first
    // message.
    if (m_loading && m_olderPage && id < m_fromMessageId) m_pageHadOlder = true;
    MessageRowContext ctx = m_previews.rowContext();
    // A shown id is merged into its row, written back only when something changed, and previews
    // are rebuilt only when the text changed.
    if (m_rows.isShown(id)) {
        HistoryRows::Ref ref = m_rows.find(id);
        if (!ref.found()) return;  // removed meanwhile: not built again
        const RowMerge merge = mergeMessageIntoRow(ref.row, event, ctx);
        if (!merge.changed) return;
        m_rows.writeBack(ref);
        if (merge.textChanged) m_previews.scheduleRebuild();
        return;
    }
    // Marked shown before the row is built, so a repeated event merges instead of adding a second
    // row.
    m_rows.markShown(id);
    QVariantMap row = buildMessageRow(event, ctx);
    bb::cascades::ArrayDataModel *model = m_rows.model();
    // While a page loads, or without a model, new rows wait in the buffer; flushPage later places
    // them by id.
    if (m_loading || !model) {
        m_rows.bufferRow(row);
        return;
    }
    // A live message groups against the current last row, or against none in an empty model.
    const QVariantMap previous = model->isEmpty() ? QVariantMap() : model->value(model->size() - 1).toMap();
    annotateSenderGrouping(row, model->isEmpty() ? nullptr : &previous, ctx);
    model->append(QVariant(row));
}

void HistoryPaging::handleHistoryEnd(const QVariantMap &event) {
    if (!isOpenChatEvent(event) || isStale(event)) return;
    // An end without a page in flight (a page already ended here after its timeout) has
    // nothing to put in and must not move the list.
    if (!m_loading) return;
    m_context.appendLog(QStringLiteral("[event] history_end"));
    // The end's clear flag says whether the page is a first page.
    endPage(corvid::eventBool(event, EventMember::Clear), true, corvid::eventInt64(event, EventMember::Count));
}

void HistoryPaging::onPageTimeout() {
    m_pageTimeoutTimer.stop();
    if (!m_loading) return;
    m_context.appendLog(
        QStringLiteral("ui: history page timed out chat=%1 gen=%2").arg(currentChatId()).arg(m_generation));
    // What arrived of the page is shown; without a count the page says nothing about older
    // history.
    endPage(!m_olderPage, false, 0);
}

void HistoryPaging::endPage(bool pageIsFirst, bool hasCount, qint64 count) {
    m_pageTimeoutTimer.stop();
    flushPage(pageIsFirst);
    // m_noMore is set only for a counted older page with a real start, when the count is below 1
    // or nothing older came. Example: from 1000 with count 2 and ids 1000 and 1001, the history is
    // exhausted.
    if (m_loading && m_olderPage && m_fromMessageId >= 1 && hasCount && (count < 1 || !m_pageHadOlder)) {
        m_noMore = true;
        m_context.appendLog(QStringLiteral("[event] history_no_more"));
    }
    // A pending jump keeps a first page from scrolling to the end; attemptJump places the list
    // instead.
    if (pageIsFirst && m_jumpTarget < 1) {
        m_rows.scrollToEnd();
        emit newestPageShown();
    } else if (!pageIsFirst && m_restoreAnchorId >= 1 && m_olderPage) {
        m_restoreTargetId = m_restoreAnchorId;
        armRestore();
    }
    m_restoreAnchorId = 0;
    m_loading = false;
    m_olderPage = false;
    m_fromMessageId = 0;
    // Runs after m_loading is cleared, so attemptJump may request the next page.
    attemptJump();
}

// The page enters the model in one step, oldest row first.
void HistoryPaging::flushPage(bool pageIsFirst) {
    bb::cascades::ArrayDataModel *model = m_rows.model();
    // With nothing buffered or no model the model is left alone, though endPage goes on.
    if (m_rows.bufferedRows().isEmpty() || !model) return;
    const QVariantList buffered = m_rows.takeBuffer();
    QVariantList page;
    page.reserve(buffered.size());
    // The buffer is reversed; the sort below fixes whatever order is still off.
    for (auto it = buffered.crbegin(); it != buffered.crend(); ++it) page.append(*it);
    const auto byId = [](const QVariant &a, const QVariant &b) {
        return rowInt(a.toMap(), rowkey::id) < rowInt(b.toMap(), rowkey::id);
    };
    // New messages that came during the page were buffered in arrival order behind it.
    if (!std::is_sorted(page.cbegin(), page.cend(), byId)) std::stable_sort(page.begin(), page.end(), byId);
    // Rows newer than every shown row (new messages while an older page was in flight) go
    // after them, not in front.
    int split = page.size();
    if (!pageIsFirst && !model->isEmpty()) {
        const qint64 newestShown = rowInt(model->value(model->size() - 1).toMap(), rowkey::id);
        while (split > 0 && rowInt(page.at(split - 1).toMap(), rowkey::id) > newestShown) --split;
    }
    QVariantList front = page.mid(0, split);
    QVariantList back = page.mid(split);
    MessageRowContext ctx = m_previews.rowContext();
    const auto annotate = [&ctx](QVariantList &rows, QVariantMap previous) {
        for (int i = 0; i < rows.size(); ++i) {
            QVariantMap row = rows.at(i).toMap();
            annotateSenderGrouping(row, previous.isEmpty() ? nullptr : &previous, ctx);
            rows[i] = row;
            previous = row;
        }
    };
    // The front group starts with no previous row, so its first row shows its sender; the back
    // group continues from the current last row.
    annotate(front, QVariantMap());
    if (!back.isEmpty()) annotate(back, model->value(model->size() - 1).toMap());
    if (pageIsFirst) {
        model->append(front);
    } else if (!front.isEmpty()) {
        model->insert(0, front);
        m_rows.forgetHints();
        // After an insert at the top, the old first row now follows the front's last row, so its
        // grouping is recomputed and replaced only if it changed.
        if (model->size() > front.size()) {
            QVariantMap after = model->value(front.size()).toMap();
            const QVariantMap before = after;
            const QVariantMap last = front.last().toMap();
            annotateSenderGrouping(after, &last, ctx);
            if (after != before) model->replace(front.size(), after);
        }
    }
    if (!back.isEmpty()) model->append(back);
    // Previews are updated once, after every row is in.
    m_previews.updateRows();
}

// -- Older pages.

void HistoryPaging::onFirstVisibleItemChanged(const QVariantList &indexPath) {
    bb::cascades::ArrayDataModel *model = m_rows.model();
    if (indexPath.isEmpty() || currentChatId() == 0 || !model || model->isEmpty()) return;
    if (m_loading || m_noMore) return;
    // At the end with more than 8 rows, changes of the first visible item never page.
    if (m_rows.atEnd() && model->size() > 8) return;
    m_rows.setFirstVisibleIndex(indexPath.last().toInt());
    // Within the first 7 rows the 150 ms timer starts; a running timer is not restarted, so a
    // burst of scroll changes makes one request.
    if (m_rows.firstVisibleIndex() <= 6 && !m_moreTimer.isActive()) m_moreTimer.start(150);
}

void HistoryPaging::onAtBeginningChanged(bool atBeginning) {
    m_rows.setAtBeginning(atBeginning);
    // During a restore, leaving the top and then coming back marks a pull by the user.
    if (m_restoreTargetId >= 1) {
        if (!atBeginning) m_restoreLeftTop = true;
        if (atBeginning && m_restoreLeftTop) m_pulledDuringRestore = true;
    }
    if (!atBeginning) return;
    m_rows.setFirstVisibleIndex(0);
    if (m_loading || m_noMore) return;
    const int rows = m_rows.model() ? m_rows.model()->size() : 0;
    // At the top, a page is asked for when the list is short (8 rows or fewer), which shows both
    // ends at once, or when the list is not at its end.
    if ((rows <= 8 || !m_rows.atEnd()) && !m_moreTimer.isActive()) m_moreTimer.start(150);
}

void HistoryPaging::onAtEndChanged(bool atEnd) {
    m_rows.setAtEnd(atEnd);
    // Reaching the end during a restore checks it at once with a zero-delay timer.
    if (atEnd && m_restoreTargetId >= 1 && !m_restoreTimer.isActive()) m_restoreTimer.start(0);
}

void HistoryPaging::onMoreTimeout() {
    m_moreTimer.stop();
    bb::cascades::ArrayDataModel *model = m_rows.model();
    const qint64 oldest = m_rows.oldestLoadedId();
    m_restoreAnchorId = 0;
    // The anchor is taken only without a pending jump; an unknown or out-of-range first visible
    // index falls back to row 0.
    if (m_jumpTarget < 1 && model && !model->isEmpty()) {
        const int first = m_rows.firstVisibleIndex();
        const int index = first >= 0 && first < model->size() ? first : 0;
        m_restoreAnchorId = rowInt(model->value(index).toMap(), rowkey::id);
    }
    requestMoreFrom(oldest);
}

void HistoryPaging::requestMoreFrom(qint64 fromMessageId) {
    bb::cascades::ArrayDataModel *model = m_rows.model();
    if (currentChatId() == 0 || !model || model->isEmpty() || m_loading || m_noMore) return;
    if (fromMessageId < 1) return;
    m_rows.dropPageRows();
    setPageLoading(true, fromMessageId);
    m_context.appendLog(QStringLiteral("ui: history_more chat=%1 from=%2").arg(currentChatId()).arg(fromMessageId));
    const OpenChat &chat = m_openChat;
    // Thread mode with a thread id asks for the thread's older messages, otherwise for the whole
    // chat's; both ask for 50.
    if (chat.threadMode && chat.messageThreadId >= 1)
        m_context.sendLine(
            corvid::commandLine(Command::ThreadMore, {currentChatId(), chat.messageThreadId, fromMessageId, 50}));
    else
        m_context.sendLine(corvid::commandLine(Command::HistoryMore, {currentChatId(), fromMessageId, 50}));
}

void HistoryPaging::letGoRowsFarAbove() {
    bb::cascades::ArrayDataModel *model = m_rows.model();
    // Needs at least 500 rows. Example: with 523 rows at the end, count is 123 and 400 stay.
    if (currentChatId() == 0 || !model || !m_rows.list() || model->size() < kRowsKeptAtEnd + kLetGoBlock) return;
    if (!m_rows.atEnd() || m_loading || m_restoreTargetId >= 1 || m_jumpTarget >= 1) return;
    // Nothing is let go while the list is in selection mode.
    if (prop_bool(m_rows.list(), listvalue::kSelectionMode)) return;
    const int count = model->size() - kRowsKeptAtEnd;
    m_previews.keepTextsOfLeavingRows(m_rows.oldestIds(count));
    m_rows.letGoOldest(count);
    // Older rows exist again for the next older page.
    m_noMore = false;
    // The first row now has none before it: it shows its sender.
    QVariantMap first = model->value(0).toMap();
    const QVariantMap before = first;
    MessageRowContext ctx = m_previews.rowContext();
    annotateSenderGrouping(first, nullptr, ctx);
    if (first != before) model->replace(0, first);
    m_context.appendLog(QStringLiteral("ui: history let go %1 rows far above the end chat=%2 kept=%3")
                            .arg(count)
                            .arg(currentChatId())
                            .arg(model->size()));
}

// -- Scroll restore.

// The list goes back to the row that was first visible at once, so a pull made as soon as the
// page shows starts from there and reaches the top as a pull of its own; the timer checks again
// while the list settles.
void HistoryPaging::armRestore() {
    // Four tries: the first check comes after 30 ms, the rest 120 ms apart.
    m_restoreTriesLeft = 4;
    m_restoreLeftTop = false;
    m_pulledDuringRestore = false;
    const int index = m_rows.indexOf(m_restoreTargetId);
    if (m_rows.list() && index >= 0)
        m_rows.list()->scrollToItem(QVariantList{index}, bb::cascades::ScrollAnimation::None);
    m_restoreTimer.start(30);
}

void HistoryPaging::endRestore() {
    m_restoreTargetId = 0;
    m_restoreTriesLeft = 0;
    m_restoreLeftTop = false;
    m_pulledDuringRestore = false;
}

void HistoryPaging::onRestoreTimeout() {
    m_restoreTimer.stop();
    if (m_restoreTargetId < 1) return;
    // The restore ends when the list reports either end.
    if (m_rows.atEnd() || m_rows.atBeginning()) {
        const qint64 target = m_restoreTargetId;
        const bool pulledToTop = m_pulledDuringRestore && m_rows.atBeginning();
        endRestore();
        if (pulledToTop) {
            // The user pulled the list back to the top: it stays there, and the pull asks for
            // the next page (unless its own request is already under way).
            if (!m_loading && !m_noMore && !m_moreTimer.isActive()) m_moreTimer.start(150);
            return;
        }
        // Without a pull, the list is scrolled once more to the target, without animation.
        const int index = m_rows.indexOf(target);
        if (m_rows.list() && index >= 0)
            m_rows.list()->scrollToItem(QVariantList{index}, bb::cascades::ScrollAnimation::None);
        return;
    }
    // From 4 tries the checks count down 3, 2, 1, and the fourth check ends the restore: about 30
    // + 3 × 120 ms in all.
    if (m_restoreTriesLeft <= 0 || --m_restoreTriesLeft <= 0) {
        endRestore();
        return;
    }
    m_restoreTimer.start(120);
}

// -- Jump to a message.

void HistoryPaging::startJump(qint64 messageId) {
    // Ids below 1 are ignored.
    if (messageId < 1) return;
    jumpAfterOpen(messageId);
    attemptJump();
}

void HistoryPaging::jumpAfterOpen(qint64 messageId) {
    m_jumpTarget = messageId;
    m_jumpAttemptsLeft = kJumpAttempts;
    m_jumpSent = false;
}

void HistoryPaging::cancelJump() {
    m_jumpTarget = 0;
    m_jumpAttemptsLeft = 0;
    m_jumpSent = false;
}

void HistoryPaging::keepJumpForOpenedChat() {
    // The sent flag is cleared so the new chat may get its own history_jump, and exhausted
    // attempts are refilled.
    m_jumpSent = false;
    if (m_jumpTarget >= 1) {
        if (m_jumpAttemptsLeft <= 0) m_jumpAttemptsLeft = kJumpAttempts;
    } else {
        m_jumpAttemptsLeft = 0;
    }
}

void HistoryPaging::giveUpJump(const QString &logLine) {
    m_context.appendLog(logLine);
    cancelJump();
}

void HistoryPaging::sendHistoryJump(const QString &logLine) {
    // A comment thread has no page around a message of its own: a whole-chat page would fill
    // the thread with the discussion chat's other messages.
    if (m_openChat.threadMode) {
        giveUpJump(QStringLiteral("ui: jump-to-message: not in loaded thread history (give up)"));
        return;
    }
    // m_noMore is cleared and a first page is marked loading, so the jump page's end runs endPage
    // and then attemptJump.
    m_jumpSent = true;
    m_context.appendLog(logLine.arg(currentChatId()).arg(m_jumpTarget));
    m_noMore = false;
    setPageLoading(false, 0);
    // Sends the chat, the target and two limits of 40.
    m_context.sendLine(corvid::commandLine(Command::HistoryJump, {currentChatId(), m_jumpTarget, 40, 40}));
}

void HistoryPaging::attemptJump() {
    if (m_jumpTarget < 1) return;
    // When found, the list scrolls there without animation and the jump ends.
    const int index = m_rows.indexOf(m_jumpTarget);
    if (m_rows.list() && index >= 0) {
        m_rows.list()->scrollToItem(QVariantList{index}, bb::cascades::ScrollAnimation::None);
        m_jumpTarget = 0;
        m_jumpAttemptsLeft = 0;
        return;
    }
    if (m_loading) return;  // the page's end tries again
    if (m_noMore) {
        giveUpJump(QStringLiteral("ui: jump-to-message: not found (no more history)"));
        return;
    }
    const qint64 oldest = m_rows.oldestLoadedId();
    // With no rows loaded, nothing is done until a page comes.
    if (oldest == 0) return;
    // A target at or after the oldest loaded id that is still not found lies in the loaded range,
    // so paging back cannot help: one history_jump, then give up.
    if (m_jumpTarget >= oldest) {
        if (m_jumpSent)
            giveUpJump(QStringLiteral("ui: jump-to-message: not in loaded history range (give up)"));
        else
            sendHistoryJump(QStringLiteral("ui: jump-to-message: history_jump chat=%1 msg=%2"));
        return;
    }
    // Otherwise the jump pages back up to kJumpAttempts times, each page end calling here again,
    // then sends one fallback history_jump, then gives up.
    if (m_jumpAttemptsLeft > 0) {
        --m_jumpAttemptsLeft;
        requestMoreFrom(oldest);
    } else if (m_jumpSent) {
        giveUpJump(QStringLiteral("ui: jump-to-message: not found (give up)"));
    } else {
        sendHistoryJump(QStringLiteral("ui: jump-to-message: fallback history_jump chat=%1 msg=%2"));
    }
}

// -- The newest page again.

void HistoryPaging::onRefresh() {
    if (currentChatId() == 0) {
        m_context.appendLog(QStringLiteral("ui: select chat first"));
        return;
    }
    m_context.appendLog(QStringLiteral("ui: refresh history chat=%1").arg(currentChatId()));
    // A refresh asks for 60 messages.
    requestNewestPage(60);
}

void HistoryPaging::requestNewestPage(int limit) {
    if (currentChatId() == 0) return;
    // Loading is marked before either request. In a comment thread with a known origin,
    // newestThreadPageWanted is emitted and no line is sent.
    beginFirstPage();
    const OpenChat &chat = m_openChat;
    if (chat.threadMode && chat.threadOriginChannelId != 0 && chat.threadOriginPostId >= 1) {
        emit newestThreadPageWanted(chat.threadOriginChannelId, chat.threadOriginPostId);
        return;
    }
    m_context.sendLine(corvid::commandLine(Command::History, {currentChatId(), limit}));
}
