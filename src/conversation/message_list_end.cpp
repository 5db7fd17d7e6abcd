/*
 * Ties the message list's end to the backend. An at-end change, a newest page shown and an
 * incoming row at the end all lead to maybeSendRead, which sends "read" once per newest incoming
 * id. The jump button scrolls the loaded list, or starts the first page again when the loaded rows
 * stop short of the chat's last message. reopenForNewBackend reopens the chat, anchored on a
 * pending jump or the first visible row.
 */
#include "conversation/message_list_end.h"

#include "conversation/comment_threads.h"
#include "conversation/history/message_history.h"
#include "conversation/read_marks.h"
#include "event_link/command_lines.h"
#include "ui_kit/value_maps.h"
#include "ui_kit/message_list_values.h"

#include <bb/cascades/datamodel.h>
#include <bb/cascades/listview.h>

using namespace bb::cascades;

MessageListEnd::MessageListEnd(PartContext &context, const OpenChat &openChat, ChatScreen &screen,
                               MessageHistory &history, CommentThreads &threads)
    : QObject(nullptr),
      m_context(context),
      m_openChat(openChat),
      m_screen(screen),
      m_history(history),
      m_threads(threads) {
    m_context.registerForegroundHandler([this](bool foreground) {
        m_foreground = foreground;
        // Back in front at the list's end: what came meanwhile is on screen now.
        if (foreground) maybeSendRead();
    });
}

void MessageListEnd::maybeSendRead() {
    ArrayDataModel *rows = m_history.model();
    if (!m_history.messagesAtEnd() || m_openChat.currentChatId == 0 || !rows || rows->isEmpty()) return;
    // The newest message of the other side; the user's own messages are never marked.
    const qint64 id = newest_incoming_message_id(*rows);
    // Only one id is remembered, so a repeated at-end report for the same newest message sends
    // nothing until forgetSent clears it.
    if (id < 1 || id == m_lastReadSentId) return;
    m_lastReadSentId = id;
    m_context.sendLine(corvid::commandLine(corvid::Command::Read, {m_openChat.currentChatId, id}));
}

void MessageListEnd::showOutboxMark(qint64 mark) {
    ListView *list = m_history.list();
    if (mark < 0 || !list) return;
    // What the rows were last drawn with: the list's mark follows the table for the open chat.
    const qint64 oldMark = list->property(listvalue::kReadOutboxMark).toLongLong();
    set_list_read_outbox_mark(list, mark);
    // Only the outgoing rows whose read state differs between the old mark and the new one are
    // redrawn.
    if (ArrayDataModel *rows = m_history.model()) m_history.redrawRows(outgoing_rows_to_redraw(*rows, oldMark, mark));
}

void MessageListEnd::setJumpToBottomVisible(bool visible) { m_screen.setJumpToBottomVisible(visible); }

void MessageListEnd::onAtEndChanged(bool atEnd) {
    m_history.onMessagesAtEndChanged(atEnd);
    // The button shows exactly while the list is away from its end.
    setJumpToBottomVisible(!atEnd);
    if (atEnd) maybeSendRead();
}

void MessageListEnd::onNewestPageShown() {
    setJumpToBottomVisible(false);
    maybeSendRead();
}

void MessageListEnd::onIncomingRowShownAtEnd() {
    // In the background nothing is marked; the foreground handler sends the read once the program
    // is back in front.
    if (m_foreground) maybeSendRead();
}

void MessageListEnd::onJumpToBottom(TapEvent *) {
    const qint64 chatId = m_openChat.currentChatId;
    if (chatId == 0) return;
    const qint64 newest = m_history.newestLoadedMessageId();
    const qint64 last = rowInt(m_context.chatRow(chatId), rowkey::lastMessageId);
    // Both ids must be known, and no load may be running. Newest 120 with last 125 loads the
    // newest page; newest 125 with last 125 just scrolls.
    if (newest >= 1 && last >= 1 && newest < last && !m_history.historyLoading()) {
        // The loaded window ends before the chat's newest message: load the newest page.
        m_history.cancelJump();
        m_history.beginFirstPage();
        if (m_openChat.threadMode)
            m_threads.sendThreadOpen(m_openChat.threadOriginChannelId, m_openChat.threadOriginPostId);
        else
            m_context.sendLine(corvid::commandLine(corvid::Command::Open, {chatId}));
        return;
    }
    if (ListView *list = m_history.list()) list->scrollToPosition(ScrollPosition::End, ScrollAnimation::Smooth);
}

void MessageListEnd::reopenForNewBackend() {
    const qint64 chatId = m_openChat.currentChatId;
    if (chatId == 0) return;
    m_history.beginFirstPage();
    // In thread mode no anchor is used: the jump is cancelled and the thread is opened again.
    if (m_openChat.threadMode) {
        m_history.cancelJump();
        m_threads.sendThreadOpen(m_openChat.threadOriginChannelId, m_openChat.threadOriginPostId);
        return;
    }
    // A jump on its way keeps its target; else the place of a list the user scrolled up.
    qint64 anchor = m_history.pendingJumpMessageId();
    ArrayDataModel *rows = m_history.model();
    // A list at its end needs no anchor; a plain "open" then brings back the newest rows.
    if (anchor < 1 && rows && !rows->isEmpty() && !m_history.messagesAtEnd()) {
        const int first = m_history.firstVisibleMessageIndex();
        // A first visible index outside the rows falls back to row 0, so -1 takes the first row's
        // id.
        anchor = rowInt(rows->value(first >= 0 && first < rows->size() ? first : 0).toMap(), rowkey::id);
    }
    if (anchor >= 1) {
        // The anchor is both made the jump target and sent with "open", so the list goes back to
        // it once the page arrives.
        m_history.jumpAfterOpen(anchor);
        m_context.sendLine(corvid::commandLine(corvid::Command::Open, {chatId, anchor}));
    } else {
        m_history.cancelJump();
        m_context.sendLine(corvid::commandLine(corvid::Command::Open, {chatId}));
    }
}
