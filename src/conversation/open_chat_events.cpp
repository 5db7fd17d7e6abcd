#include "conversation/open_chat_events.h"

#include "conversation/chat_header.h"
#include "conversation/history/history_row_updates.h"
#include "conversation/history/message_history.h"
#include "conversation/message_list_end.h"
#include "event_link/command_lines.h"
#include "event_link/event_fields.h"
#include "ui_kit/info_tables.h"
#include "ui_kit/message_list_values.h"

#include <bb/cascades/listview.h>

using corvid::Event;
using corvid::EventMember;

OpenChatEvents::OpenChatEvents(PartContext &context, OpenChat &openChat, ChatHeader &header, MessageListEnd &listEnd,
                               MessageHistory &history)
    : QObject(nullptr),
      m_context(context),
      m_openChat(openChat),
      m_header(header),
      m_listEnd(listEnd),
      m_history(history) {}

void OpenChatEvents::on(Event type, void (OpenChatEvents::*handler)(const QVariantMap &)) {
    m_context.registerEventHandler(type, [this, type, handler](const QVariantMap &event) {
        // "chat" names its chat "id", every other chat event "chat_id".
        const qint64 chatId = corvid::eventInt64(event, type == Event::Chat ? EventMember::Id : EventMember::ChatId);
        if (chatId != 0 && chatId == m_openChat.currentChatId) (this->*handler)(event);
    });
}

void OpenChatEvents::registerEventHandlers() {
    on(Event::Chat, &OpenChatEvents::handleChat);
    on(Event::ChatTitle, &OpenChatEvents::handleTitle);
    on(Event::ChatNotify, &OpenChatEvents::handleNotify);
    on(Event::ChatMuteToggled, &OpenChatEvents::handleMuteToggled);
    on(Event::ChatReadOutbox, &OpenChatEvents::handleReadOutbox);
    on(Event::ChatInfo, &OpenChatEvents::handleInfo);
    on(Event::ChatOnlineCount, &OpenChatEvents::handleOnlineCount);
    on(Event::ChatJoined, &OpenChatEvents::handleJoined);
    on(Event::HistoryCleared, &OpenChatEvents::handleHistoryCleared);
    on(Event::ChatLeft, &OpenChatEvents::handleGone);
    on(Event::ChatDeleted, &OpenChatEvents::handleGone);
    on(Event::MessageNew, &OpenChatEvents::handleMessageNew);
}

void OpenChatEvents::handleChat(const QVariantMap &event) {
    // A chat row that carries the read mark moves it as "chat_read_outbox" does.
    if (corvid::eventHas(event, EventMember::LastReadOutboxMessageId)) handleReadOutbox(event);
    // A chat opened before its row came (from a call alert or the Hub, while the list was still
    // loading) takes its title and picture from the row, as "chat_title" gives them.
    handleTitle(event);
}

void OpenChatEvents::handleTitle(const QVariantMap &event) {
    // A thread keeps its "Comments" title.
    if (m_openChat.threadMode) return;
    const QString title = corvid::eventText(event, EventMember::Title);
    if (title.isEmpty()) return;
    m_header.setTitle(title);
    m_header.updateAvatarFromChatList();
}

void OpenChatEvents::handleNotify(const QVariantMap &event) {
    if (m_openChat.threadMode) return;
    m_openChat.currentChatMutedKnown = corvid::eventBool(event, EventMember::MutedKnown);
    m_openChat.currentChatMuted = corvid::eventBool(event, EventMember::Muted);
}

void OpenChatEvents::handleMuteToggled(const QVariantMap &event) {
    if (m_openChat.threadMode) return;
    m_openChat.currentChatMutedKnown = true;
    m_openChat.currentChatMuted = corvid::eventBool(event, EventMember::Muted);
}

void OpenChatEvents::handleReadOutbox(const QVariantMap &event) {
    m_listEnd.showOutboxMark(corvid::eventInt64(event, EventMember::LastReadOutboxMessageId));
}

void OpenChatEvents::handleInfo(const QVariantMap &event) {
    bb::cascades::ListView *list = m_history.list();
    if (!m_openChat.threadMode && list) {
        const QVariantMap info = m_context.infoTables().chatInfo(m_openChat.currentChatId);
        const QString chatType = corvid::eventText(event, EventMember::ChatType).trimmed();
        if (!chatType.isEmpty()) m_openChat.currentChatType = chatType;
        const qint64 linked = corvid::eventInt64(info, EventMember::LinkedChatId);
        const bool changed = list->property(listvalue::kChatType).toString() != m_openChat.currentChatType ||
                             list->property(listvalue::kLinkedChatId).toLongLong() != linked;
        set_list_chat_type(list, m_openChat.currentChatType);
        set_list_linked_chat_id(list, linked);
        // The bubbles draw the comments row from these two.
        if (changed) m_history.redrawAllRows();
    }
    showDetails();
}

// The information tables stored the count; the subtitle shows it.
void OpenChatEvents::handleOnlineCount(const QVariantMap &) { showDetails(); }

void OpenChatEvents::showDetails() {
    emit composerVisibilityMayChange();
    m_header.updateSubtitle();
}

void OpenChatEvents::handleJoined(const QVariantMap &) {
    m_context.sendLine(corvid::commandLine(corvid::Command::ChatInfo, {m_openChat.currentChatId}));
    emit composerVisibilityMayChange();
}

// A comment thread reloads itself with "thread_open", never the whole discussion chat.
void OpenChatEvents::handleHistoryCleared(const QVariantMap &) { m_history.requestNewestPage(30); }

void OpenChatEvents::handleGone(const QVariantMap &) { emit chatGone(); }

// The chat row's side of a new message ran first.
void OpenChatEvents::handleMessageNew(const QVariantMap &event) { m_history.rowUpdates().handleMessageNew(event); }
