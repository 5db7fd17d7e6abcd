/*
 * Turns a chat-list row and the chat's info map into a ChatInfoView: its texts, the visibility of
 * each row and button, and its notification state, with no control touched. chat_info_view builds
 * on the helpers above it, using the kind name for the subtitle, the trimmed username for the
 * link, and isTrue for flags that may come as booleans or text.
 */
#include "chat_info/chat_info_view.h"

#include "ui_kit/chat_row.h"
#include "ui_kit/format_text.h"
#include "ui_kit/value_maps.h"

namespace {
// A boolean is taken as it is. Any other value counts as true only when its trimmed text is
// exactly "true" or "1", so " 1 " is true while "TRUE" and "yes" are false.
bool isTrue(const QVariant &value) {
    if (value.type() == QVariant::Bool) return value.toBool();
    const QString text = value.toString().trimmed();
    return text == QLatin1String("true") || text == QLatin1String("1");
}
}  // namespace

QString chat_kind_name(const QString &chatType) {
    if (chatType == QLatin1String("private")) return QStringLiteral("Private chat");
    if (chatType == QLatin1String("secret")) return QStringLiteral("Secret chat");
    if (chatType == QLatin1String("basic_group")) return QStringLiteral("Group");
    if (chatType == QLatin1String("supergroup")) return QStringLiteral("Supergroup");
    if (chatType == QLatin1String("channel")) return QStringLiteral("Channel");
    // An unknown type is shown as it stands, and an empty one as "Chat".
    return chatType.isEmpty() ? QStringLiteral("Chat") : chatType;
}

QString chat_info_username(const QVariantMap &info) {
    QString name = info.value(QStringLiteral("username")).toString().trimmed();
    // Only one leading "@" is removed after trimming, so " @@x" gives "@x".
    if (name.startsWith(QLatin1Char('@'))) name.remove(0, 1);
    return name;
}

QString chat_short_link(const QString &username) { return kShortLinkHost + QLatin1Char('/') + username; }

ChatInfoView chat_info_view(const QVariantMap &row, const QVariantMap &info, bool inChatList) {
    ChatInfoView v;
    v.title = display_name_text(rowText(row, rowkey::title)).trimmed();
    v.avatarPath = rowText(row, rowkey::avatarPath);
    v.chatId = rowInt(row, rowkey::id);
    const QString type = rowText(row, rowkey::chatType);
    v.pageTitle = v.title.isEmpty() ? QStringLiteral("Info") : v.title;
    v.headerTitle = v.title.isEmpty() ? QStringLiteral("Chat") : v.title;
    v.kindName = chat_kind_name(type);
    v.avatarLetter = avatar_placeholder_letter(v.title);

    const bool isChannel = type == QLatin1String("channel");
    const bool isGroupOrChannel =
        isChannel || type == QLatin1String("basic_group") || type == QLatin1String("supergroup");
    const qint64 count = qMax<qint64>(0, info.value(QStringLiteral("member_count")).toLongLong());

    // For a supergroup with a member_count of 120 the subtitle is "Supergroup - 120 members", and
    // for a channel "Channel - 120 subscribers". A count that is zero, or negative and so clamped
    // to 0, leaves just the kind name.
    v.subtitle = v.kindName;
    if (count != 0 && isChannel)
        v.subtitle = QStringLiteral("%1 %2 %3 subscribers").arg(v.kindName, QStringLiteral("-")).arg(count);
    else if (count != 0 && isGroupOrChannel)
        v.subtitle = QStringLiteral("%1 %2 %3 members").arg(v.kindName, QStringLiteral("-")).arg(count);

    const bool known = isTrue(row.value(rowkey::mutedKnown));
    const bool muted = isTrue(row.value(rowkey::muted));
    v.notificationsValue = !known ? QStringLiteral("Unknown") : muted ? QStringLiteral("Muted") : QStringLiteral("On");
    v.notificationsIcon = !known  ? ChatInfoView::NotificationsIcon::Hidden
                          : muted ? ChatInfoView::NotificationsIcon::Muted
                                  : ChatInfoView::NotificationsIcon::On;

    v.membersVisible = count != 0 && isGroupOrChannel;
    v.membersCaption = isChannel ? QStringLiteral("Subscribers") : QStringLiteral("Members");
    v.membersValue = count != 0 ? QString::number(count) : QString();

    v.about = info.value(QStringLiteral("about")).toString().trimmed();

    const QString username = chat_info_username(info);
    v.linkVisible = !username.isEmpty();
    if (v.linkVisible) v.linkValue = QStringLiteral("@%1\n%2").arg(username, chat_short_link(username));

    // Private and secret chats always count as membership. A group or channel uses is_member when
    // the info has it, otherwise whether the chat is in the chat list. This makes Join and Leave
    // exclusive, and a channel never shows Clear history.
    bool isMember = true;
    if (isGroupOrChannel)
        isMember =
            info.contains(QStringLiteral("is_member")) ? isTrue(info.value(QStringLiteral("is_member"))) : inChatList;
    v.showClearHistory = !isChannel && isMember;
    v.showJoin = isGroupOrChannel && !isMember;
    v.showLeave = isGroupOrChannel && isMember;
    v.showDeleteChat = type == QLatin1String("private") || type == QLatin1String("secret");
    return v;
}
