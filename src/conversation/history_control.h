#pragma once
// What opening, switching and leaving a chat ask of the open chat's message history (its
// paging, the page buffer, the jump to a message and the list's edge state). The message
// history implements it; tests give the conversation a recording stand-in.
#include <QtGlobal>

class HistoryControl {
public:
    // A chat is being opened: every per-chat state of the history is emptied (the rows, the
    // page buffer, the paging and restore state, the reply previews, the download queue)
    // except the jump target, which the opening keeps or drops itself.
    virtual void resetForOpenedChat() = 0;
    // The chat page was left: the same, and the jump target is dropped.
    virtual void resetForLeftChat() = 0;
    // A first page ("open", "thread_open") is on its way.
    virtual void beginFirstPage() = 0;
    // The current chat changed without an opening (a comment thread came in): whatever is
    // keyed by message id alone must be forgotten.
    virtual void currentChatChanged() = 0;
    // The history's timers (older pages, scroll restore) stop; the app went to the background.
    virtual void stopTimers() = 0;

    // The jump target: a message id to scroll to once loaded (0: none).
    virtual qint64 pendingScrollMessageId() const = 0;
    // Keeps `messageId` as the jump target across an opening without trying to reach it yet;
    // 0 drops the target.
    virtual void keepJumpTarget(qint64 messageId) = 0;

    virtual bool historyLoading() const = 0;
    virtual bool messagesAtEnd() const = 0;
    // The list's at-end edge: the history's side (its flag and the scroll restore).
    virtual void messagesAtEndChanged(bool atEnd) = 0;

protected:
    ~HistoryControl() = default;
};
