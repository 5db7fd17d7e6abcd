#pragma once
// Comment threads of channel posts: the comments tap asks for the post's thread
// ("thread_open"), and "thread_info" opens it (threadReady) — only the answer to the request
// in flight, while its channel is still what the page shows. "thread_open_error" only tells
// the user. A non-member of the discussion group can ask to join it from the thread.
//
// The conversation owns it and hands it its open chat, whose request in flight it keeps.
#include "ui_kit/open_chat.h"
#include "ui_kit/part_context.h"

#include <QObject>
#include <QVariantMap>

namespace bb::cascades {
class TapEvent;
}

class CommentThreads : public QObject {
    Q_OBJECT
public:
    CommentThreads(PartContext &context, OpenChat &openChat);

    void registerEventHandlers();
    // Asks for a post's thread; its answer is the one taken.
    void sendThreadOpen(qint64 channelId, qint64 postId);

    void handleThreadInfo(const QVariantMap &event);
    void handleThreadOpenError(const QVariantMap &event);

signals:
    // The thread asked for is here: the page turns into it.
    void threadReady(qint64 channelId, qint64 postId, qint64 threadChatId, qint64 threadId);

public slots:
    void onCommentsTapped(qint64 postMessageId);
    void onJoinToComment(bb::cascades::TapEvent *event);

private:
    PartContext &m_context;
    OpenChat &m_openChat;
};
