// Read marks, the jump-to-bottom button, the chat header's subtitle and the status texts of
// users, and the events of the open chat that the chat list passes on.
#include "conversation/conversation_controller.h"
#include "ui_kit/info_tables.h"

#include "chats/chat_list_controller.h"
#include "chats/chat_list_model.h"
#include "conversation/chat_subtitle.h"
#include "conversation/read_marks.h"
#include "ui_kit/user_status_text.h"

#include <bb/cascades/container.h>
#include <bb/cascades/datamodel.h>
#include <bb/cascades/label.h>
#include <bb/cascades/listview.h>

using namespace bb::cascades;

namespace {
const QString kChatId = QStringLiteral("chat_id");
const char *const kReadMarkProperty = "chat_last_read_outbox_message_id";
}  // namespace

void ConversationController::registerEventHandlers() {
    m_host.registerEventHandler(corvid::Event::ThreadInfo,
                                [this](const QVariantMap &event) { handleThreadInfo(event); });
    m_host.registerEventHandler(corvid::Event::ThreadOpenError,
                                [this](const QVariantMap &event) { handleThreadOpenError(event); });
    m_host.registerEventHandler(corvid::Event::User, [this](const QVariantMap &event) { handleUser(event); });
}

void ConversationController::registerOpenChatHandlers() {
    using Handler = void (ConversationController::*)(const QVariantMap &);
    const std::pair<corvid::Event, Handler> handlers[] = {
        {corvid::Event::Chat, &ConversationController::handleOpenChatRow},
        {corvid::Event::ChatTitle, &ConversationController::handleOpenChatTitle},
        {corvid::Event::ChatNotify, &ConversationController::handleOpenChatNotify},
        {corvid::Event::ChatMuteToggled, &ConversationController::handleOpenChatMuteToggled},
        {corvid::Event::ChatReadOutbox, &ConversationController::handleOpenChatReadOutbox},
        {corvid::Event::ChatInfo, &ConversationController::handleOpenChatInfo},
        // The list stored the count; the subtitle shows it.
        {corvid::Event::ChatOnlineCount, &ConversationController::handleOpenChatInfo},
        {corvid::Event::ChatJoined, &ConversationController::handleOpenChatJoined},
        {corvid::Event::HistoryCleared, &ConversationController::handleOpenChatHistoryCleared},
        {corvid::Event::ChatLeft, &ConversationController::handleOpenChatGone},
        {corvid::Event::ChatDeleted, &ConversationController::handleOpenChatGone},
    };
    for (const auto &[type, handler] : handlers)
        m_chatList->registerOpenChatHandler(type,
                                            [this, handler](const QVariantMap &event) { (this->*handler)(event); });
}

// -- Read marks.

void ConversationController::maybeSendReadForCurrentChatAtEnd() {
    const bool atEnd = m_history->messagesAtEnd;
    ArrayDataModel *rows = messagesModel();
    if (!atEnd || m_openChat.currentChatId == 0 || !rows || rows->isEmpty()) return;
    // The newest message of the other side; the user's own messages are never marked.
    const qint64 id = newest_incoming_message_id(*rows);
    if (id < 1 || id == lastReadSentId) return;
    lastReadSentId = id;
    m_host.sendLine(QStringLiteral("read %1 %2").arg(m_openChat.currentChatId).arg(id));
}

void ConversationController::onMessagesAtEndChanged(bool atEnd) {
    m_history->onMessagesAtEndChanged(atEnd);
    setJumpToBottomVisible(!atEnd);
    if (atEnd) maybeSendReadForCurrentChatAtEnd();
}

void ConversationController::setJumpToBottomVisible(bool visible) { m_screen->setJumpToBottomVisible(visible); }

void ConversationController::onJumpToBottom(TapEvent *) {
    const qint64 chatId = m_openChat.currentChatId;
    if (chatId == 0) return;
    ArrayDataModel *rows = messagesModel();
    const qint64 newest = rows && !rows->isEmpty() ? rowInt(rows->value(rows->size() - 1).toMap(), rowkey::id) : 0;
    const qint64 last = m_chatList && m_chatList->model() ? m_chatList->model()->lastMessageId(chatId) : 0;
    if (newest >= 1 && last >= 1 && newest < last && !m_history->historyLoading) {
        // The loaded window ends before the chat's newest message: load the newest page.
        m_history->pendingScrollMessageId = 0;
        m_history->jumpAttemptsLeft = 0;
        m_history->historyJumpSent = false;
        m_history->beginFirstPage();
        if (m_openChat.threadMode)
            sendThreadOpen(m_openChat.threadOriginChannelId, m_openChat.threadOriginPostId);
        else
            m_host.sendLine(QStringLiteral("open %1").arg(chatId));
        return;
    }
    if (ListView *list = messagesList()) list->scrollToPosition(ScrollPosition::End, ScrollAnimation::Smooth);
}

// -- The header's subtitle and the users' status texts.

void ConversationController::updateChatHeaderSubtitleForCurrentChat() {
    Label *label = m_screen->chatSubtitleLabel;
    if (!label) return;
    QString text;
    if (m_openChat.currentChatId != 0)
        text = chat_header_subtitle(m_openChat.currentChatType, m_host.infoTables().chatInfo(m_openChat.currentChatId),
                                    m_host.infoTables().userStatusTexts());
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

void ConversationController::handleUser(const QVariantMap &event) {
    const qint64 userId = eventInt64(event, rowkey::id);
    if (userId < 1) return;
    // The status text is in the information tables already.
    if (m_openChat.currentChatId == 0 || !m_openChat.isPrivateLike()) return;
    const QVariantMap info = m_host.infoTables().chatInfo(m_openChat.currentChatId);
    if (eventInt64(info, QStringLiteral("peer_user_id")) == userId) updateChatHeaderSubtitleForCurrentChat();
}

// -- Events of the open chat, after the chat list has handled them.

// A chat row that carries the read mark moves it as "chat_read_outbox" does.
void ConversationController::handleOpenChatRow(const QVariantMap &event) {
    if (event.contains(rowkey::lastReadOutboxMessageId)) handleOpenChatReadOutbox(event);
}

void ConversationController::handleOpenChatTitle(const QVariantMap &event) {
    // A thread keeps its "Comments" title.
    if (m_openChat.threadMode) return;
    const QString title = eventText(event, rowkey::title);
    if (title.isEmpty()) return;
    m_screen->chatTitleLabel->setText(title);
    updateChatHeaderAvatarFromModel();
}

void ConversationController::handleOpenChatNotify(const QVariantMap &event) {
    if (m_openChat.threadMode) return;
    m_openChat.currentChatMutedKnown = eventBool(event, rowkey::mutedKnown);
    m_openChat.currentChatMuted = eventBool(event, rowkey::muted);
}

void ConversationController::handleOpenChatMuteToggled(const QVariantMap &event) {
    if (m_openChat.threadMode) return;
    m_openChat.currentChatMutedKnown = true;
    m_openChat.currentChatMuted = eventBool(event, rowkey::muted);
}

void ConversationController::handleOpenChatReadOutbox(const QVariantMap &event) {
    const qint64 mark = eventInt64(event, rowkey::lastReadOutboxMessageId);
    ListView *list = messagesList();
    if (mark < 0 || !list) return;
    // What the rows were last drawn with: the list's mark follows the table for the open chat.
    const qint64 oldMark = list->property(kReadMarkProperty).toLongLong();
    list->setProperty(kReadMarkProperty, mark);
    ArrayDataModel *rows = messagesModel();
    if (!rows) return;
    // Replacing a row by itself makes the provider draw its status again.
    for (int index : outgoing_rows_to_redraw(*rows, oldMark, mark)) rows->replace(index, rows->value(index));
}

void ConversationController::handleOpenChatInfo(const QVariantMap &event) {
    const QVariantMap info = m_host.infoTables().chatInfo(m_openChat.currentChatId);
    ListView *list = messagesList();
    if (!m_openChat.threadMode && event.value(QStringLiteral("type")).toString() == QLatin1String("chat_info")) {
        const QString type = eventText(event, QStringLiteral("chat_type")).trimmed();
        if (!type.isEmpty()) m_openChat.currentChatType = type;
        const qint64 linked = eventInt64(info, QStringLiteral("linked_chat_id"));
        const bool changed = list->property("chat_type").toString() != m_openChat.currentChatType ||
                             list->property("linked_chat_id").toLongLong() != linked;
        list->setProperty("chat_type", m_openChat.currentChatType);
        list->setProperty("linked_chat_id", linked);
        // The bubbles draw the comments row from these two.
        ArrayDataModel *rows = messagesModel();
        if (changed && rows)
            for (int i = 0; i < rows->size(); ++i) rows->replace(i, rows->value(i));
    }
    updateComposerVisibilityForCurrentChat();
    updateChatHeaderSubtitleForCurrentChat();
}

void ConversationController::handleOpenChatJoined(const QVariantMap &) {
    m_host.sendLine(QStringLiteral("chat_info %1").arg(m_openChat.currentChatId));
    updateComposerVisibilityForCurrentChat();
}

// A comment thread reloads itself with "thread_open", never the whole discussion chat.
void ConversationController::handleOpenChatHistoryCleared(const QVariantMap &) { m_history->requestNewestPage(30); }

void ConversationController::handleOpenChatGone(const QVariantMap &) { onBackToChats(nullptr); }
