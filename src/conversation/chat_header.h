#pragma once
// The chat page's header: the open chat's title, its avatar (the picture when it is here,
// else a coloured box with the title's first letter) and the subtitle (the peer's status, the
// member and online counts, the subscribers). The header's picture shows as soon as it
// arrives; the subtitle follows the users' statuses.
#include "conversation/chat_screen.h"
#include "ui_kit/open_chat.h"
#include "ui_kit/part_context.h"

#include <QObject>
#include <QVariantMap>

class ChatHeader : public QObject {
    Q_OBJECT
public:
    ChatHeader(PartContext &context, const OpenChat &openChat, ChatScreen &screen);

    // The peer's "user" event redraws the subtitle of a private chat.
    void registerEventHandlers();

    // A chat row's title ("Chat" without one) and avatar.
    void showChat(const QVariantMap &row);
    // The comment thread in the discussion chat: "Comments", a letter avatar.
    void showThread(qint64 threadChatId);
    void setTitle(const QString &title);
    QString title() const;
    void updateAvatarFromRow(const QVariantMap &row);
    // The open chat's row in the chat list, when it has one (not in a comment thread).
    void updateAvatarFromChatList();
    void updateSubtitle();

private slots:
    void onAvatarArrived(qint64 fileId, const QString &path);

private:
    void handleUser(const QVariantMap &event);

    PartContext &m_context;
    const OpenChat &m_openChat;
    ChatScreen &m_screen;
};
