#include "conversation/open_chat_events.h"

#include "conversation/chat_header.h"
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

void OpenChatEvents::handle(Event type, const QVariantMap &event) {
    switch (type) {
        case Event::Chat:
            // A chat row that carries the read mark moves it as "chat_read_outbox" does.
            if (corvid::eventHas(event, EventMember::LastReadOutboxMessageId)) handleReadOutbox(event);
            return;
        case Event::ChatTitle:
            handleTitle(event);
            return;
        case Event::ChatNotify:
            handleNotify(event);
            return;
        case Event::ChatMuteToggled:
            handleMuteToggled(event);
            return;
        case Event::ChatReadOutbox:
            handleReadOutbox(event);
            return;
        case Event::ChatInfo:
        case Event::ChatOnlineCount:  // the list stored the count; the subtitle shows it
            handleInfo(type, event);
            return;
        case Event::ChatJoined:
            handleJoined();
            return;
        case Event::HistoryCleared:
            // A comment thread reloads itself with "thread_open", never the whole discussion chat.
            m_history.requestNewestPage(30);
            return;
        case Event::ChatLeft:
        case Event::ChatDeleted:
            emit chatGone();
            return;
        case Event::MessageNew:
            // The chat row's side of a new message ran first.
            m_history.handleMessageNew(event);
            return;
        default:
            return;
    }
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

void OpenChatEvents::handleInfo(Event type, const QVariantMap &event) {
    const QVariantMap info = m_context.infoTables().chatInfo(m_openChat.currentChatId);
    bb::cascades::ListView *list = m_history.list();
    if (!m_openChat.threadMode && type == Event::ChatInfo && list) {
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
    emit composerVisibilityMayChange();
    m_header.updateSubtitle();
}

void OpenChatEvents::handleJoined() {
    m_context.sendLine(corvid::commandLine(corvid::Command::ChatInfo, {m_openChat.currentChatId}));
    emit composerVisibilityMayChange();
}
