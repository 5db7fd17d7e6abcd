#pragma once
// Which chat the chat page shows, and the comment thread it may show instead. The conversation
// part owns one of these; the message history, the rows and the read marks read it to decide
// whether an event concerns what is on screen.
#include <QString>
#include <QtGlobal>

struct OpenChat {
    // The chat on screen; 0 when none. While a comment thread is open it is the thread's
    // discussion chat.
    qint64 currentChatId = 0;
    // "private", "secret", "basic_group", "supergroup" or "channel"; "supergroup" in a thread;
    // empty when no chat is open.
    QString currentChatType;
    bool currentChatMutedKnown = false;
    bool currentChatMuted = false;

    // The comment thread context.
    bool threadMode = false;
    qint64 threadChatId = 0;     // equal to currentChatId while threadMode is on
    qint64 messageThreadId = 0;  // the thread's id in the discussion chat
    qint64 threadOriginChannelId = 0;
    qint64 threadOriginPostId = 0;
    // The "thread_open" request in flight; 0 when none.
    qint64 pendingThreadOpenChannelId = 0;
    qint64 pendingThreadOpenPostId = 0;

    bool isOpen() const { return currentChatId != 0; }
    bool isPrivateLike() const {
        return currentChatType == QLatin1String("private") || currentChatType == QLatin1String("secret");
    }
    void clearThreadContext() {
        threadMode = false;
        threadChatId = messageThreadId = threadOriginChannelId = threadOriginPostId = 0;
        pendingThreadOpenChannelId = pendingThreadOpenPostId = 0;
    }
};
