#pragma once
// The end of the open chat's message list: the jump-to-bottom button, shown while the list is
// away from its end (a tap scrolls there, or asks for the newest page when the loaded rows end
// before the chat's newest message, which the chat list knows), and the read marks. Ours:
// "read" names the newest message of the other side once the list is at its end, once per
// message. The other side's: the mark the outgoing rows draw their read state with (the
// list's "chat_last_read_outbox_message_id"); a moved mark redraws only the rows whose state
// changed. A new message of the other side that lands on screen at the list's end is read
// there and then, while the program is in front.
#include "conversation/chat_screen.h"
#include "ui_kit/open_chat.h"
#include "ui_kit/part_context.h"

#include <QObject>

class CommentThreads;
class MessageHistory;

namespace bb::cascades {
class TapEvent;
}

class MessageListEnd : public QObject {
    Q_OBJECT
public:
    MessageListEnd(PartContext &context, const OpenChat &openChat, ChatScreen &screen, MessageHistory &history,
                   CommentThreads &threads);

    // Sends "read" for the newest incoming message when the list is at its end and that
    // message was not marked yet.
    void maybeSendRead();
    // Another chat (or thread) is shown: its messages were not marked yet.
    void forgetSent() { m_lastReadSentId = 0; }
    qint64 lastReadSentId() const { return m_lastReadSentId; }
    // The other side's mark for the open chat (negative: ignored).
    void showOutboxMark(qint64 mark);
    void setJumpToBottomVisible(bool visible);
    // A backend started again while logged in knows nothing of the open chat (or thread): it is
    // opened again as the jump to the end does, so what came meanwhile joins the list once. A
    // list away from its end opens around its first visible row and goes back to it.
    void reopenForNewBackend();

public slots:
    void onAtEndChanged(bool atEnd);
    void onJumpToBottom(bb::cascades::TapEvent *event);
    // A first page ended with the list at its newest row.
    void onNewestPageShown();
    // A new incoming message joined the list at its end.
    void onIncomingRowShownAtEnd();

private:
    PartContext &m_context;
    const OpenChat &m_openChat;
    ChatScreen &m_screen;
    MessageHistory &m_history;
    CommentThreads &m_threads;
    qint64 m_lastReadSentId = 0;
    // The program is in front: what the list shows is seen.
    bool m_foreground = true;
};
