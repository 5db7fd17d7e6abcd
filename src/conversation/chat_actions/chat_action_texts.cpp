/*
 * Pure tables for the chat page's overflow menu and its confirmations: overflow_entries picks the
 * menu rows from the chat type, mute state, call and membership, chat_action_confirmation words
 * the dialog for a picked key, and chat_action_command turns a confirmed key into the command line
 * for the chat.
 */
#include "conversation/chat_actions/chat_action_texts.h"

#include "event_link/command_lines.h"

#include <utility>

QList<OverflowEntry> overflow_entries(const QString &chatType, bool mutedKnown, bool muted, const CallStateView &call,
                                      bool member) {
    QList<OverflowEntry> out;
    const bool privateLike = chatType == QLatin1String("private") || chatType == QLatin1String("secret");
    // Any existing call shows its mute and end entries whatever the chat type; without one, only
    // private and secret chats offer Call.
    if (call.callId >= 1) {
        out.append(
            {call.muted ? QStringLiteral("Unmute mic") : QStringLiteral("Mute mic"), QStringLiteral("call_mute")});
        out.append({QStringLiteral("End call"), QStringLiteral("call_end")});
    } else if (privateLike) {
        out.append({QStringLiteral("Call"), QStringLiteral("call_start")});
    }
    out.append({QStringLiteral("Search"), QStringLiteral("search")});
    // An unknown mute state reads "Mute", the same as unmuted.
    out.append({mutedKnown && muted ? QStringLiteral("Unmute") : QStringLiteral("Mute"), QStringLiteral("mute")});
    const bool channel = chatType == QLatin1String("channel");
    const bool group = chatType == QLatin1String("basic_group") || chatType == QLatin1String("supergroup");
    // Example: a supergroup the user is not in ends with Search, Mute, Join, with no Clear history
    // and no Leave.
    if ((channel || group) && !member) {
        out.append({QStringLiteral("Join"), QStringLiteral("join")});
        return out;
    }
    if (channel) {
        out.append({QStringLiteral("Leave channel"), QStringLiteral("leave")});
        return out;
    }
    // Group members and every other type (private, secret or an unrecognised one) get Clear
    // history; anything that is not a group then ends with Delete chat.
    out.append({QStringLiteral("Clear history"), QStringLiteral("clear_history")});
    if (group)
        out.append({QStringLiteral("Leave group"), QStringLiteral("leave")});
    else
        out.append({QStringLiteral("Delete chat"), QStringLiteral("delete_chat")});
    return out;
}

bool chat_action_confirmation(const QString &action, const QString &title, bool isChannel,
                              ChatActionConfirmation *out) {
    const QString t = title.trimmed();
    // A title of only whitespace counts as none and takes the generic wording; isChannel matters
    // only for that wording of join and leave.
    const bool named = !t.isEmpty();
    ChatActionConfirmation c;
    if (action == QLatin1String("clear_history")) {
        c = {QStringLiteral("Clear history"),
             named ? QStringLiteral("Clear history in \"%1\"?").arg(t) : QStringLiteral("Clear history?"),
             QStringLiteral("Clear")};
    } else if (action == QLatin1String("join")) {
        c = {QStringLiteral("Join"),
             named ? QStringLiteral("Join \"%1\"?").arg(t)
                   : (isChannel ? QStringLiteral("Join channel?") : QStringLiteral("Join group?")),
             QStringLiteral("Join")};
    } else if (action == QLatin1String("delete_chat")) {
        c = {QStringLiteral("Delete chat"),
             named ? QStringLiteral("Delete \"%1\" and remove it from the chat list?").arg(t)
                   : QStringLiteral("Delete chat and remove it from the chat list?"),
             QStringLiteral("Delete")};
    } else if (action == QLatin1String("leave")) {
        c = {QStringLiteral("Leave"),
             named ? QStringLiteral("Leave \"%1\"?").arg(t)
                   : (isChannel ? QStringLiteral("Leave channel?") : QStringLiteral("Leave group?")),
             QStringLiteral("Leave")};
    } else {
        return false;
    }
    // out may be null, which just asks whether the action has a confirmation.
    if (out) *out = c;
    return true;
}

QString chat_action_command(const QString &action, qint64 chatId) {
    // Only chat 0 is refused; any other id, negative ones too, goes into the command.
    if (chatId == 0) return {};
    using corvid::Command;
    const std::pair<const char *, Command> commands[] = {{"clear_history", Command::ClearHistory},
                                                         {"join", Command::Join},
                                                         {"delete_chat", Command::DeleteChat},
                                                         {"leave", Command::Leave}};
    for (const auto &[key, command] : commands)
        if (action == QLatin1String(key)) return corvid::commandLine(command, {chatId});
    return {};
}
