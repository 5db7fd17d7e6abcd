#pragma once
// What the chat information screen's Info pane shows for a chat, computed from the chat's row
// and its details (ChatInfoMap) without touching a control: title, kind and member line,
// about text, the Members, Link and Notifications rows and which action buttons apply.
#include <QString>
#include <QVariantMap>

struct ChatInfoView {
    QString pageTitle;    // the title, or "Info"
    QString headerTitle;  // the title, or "Chat"
    QString title;
    QString kindName;
    QString subtitle;
    qint64 chatId = 0;
    QString avatarPath;
    QString avatarLetter;

    bool membersVisible = false;
    QString membersCaption;  // "Members" or "Subscribers"
    QString membersValue;

    QString about;  // shown when not empty

    bool linkVisible = false;
    QString linkValue;  // "@name\n<short link>"

    QString notificationsValue;  // "Unknown", "Muted" or "On"
    enum class NotificationsIcon { Hidden, Muted, On } notificationsIcon = NotificationsIcon::Hidden;

    bool showClearHistory = false;
    bool showJoin = false;
    bool showLeave = false;
    bool showDeleteChat = false;
};

// The kind of a chat type as the screen names it ("Private chat", "Channel", ...).
QString chat_kind_name(const QString &chatType);
// The user name of a chat's details, trimmed and without one leading "@".
QString chat_info_username(const QVariantMap &info);
// The short link of a user name ("t.me/name").
QString chat_short_link(const QString &username);
// inChatList: the chat has a row in the chat list (a group's membership when the details do
// not say).
ChatInfoView chat_info_view(const QVariantMap &row, const QVariantMap &info, bool inChatList);
