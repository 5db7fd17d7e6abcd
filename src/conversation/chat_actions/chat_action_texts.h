#pragma once
// What the chat page's overflow menu offers and how a chat action asks for confirmation:
// plain tables over the open chat's type, mute state, title and the call state.
#include <QList>
#include <QString>
#include <QtGlobal>

// The one active call as the menu sees it.
struct CallStateView {
    qint64 callId = 0;  // 1 or more while a call exists
    bool muted = false;
};

struct OverflowEntry {
    QString label;
    QString key;  // "call_mute", "call_end", "call_start", "search", "mute", "join", "leave", "clear_history",
                  // "delete_chat"
};

// The overflow menu of a chat of that type, in order: call entries, Search, Mute/Unmute,
// then Leave channel, or Clear history and Leave group / Delete chat. A channel or group the
// user is not in (`member` false) offers Join in place of Leave, and no Clear history.
QList<OverflowEntry> overflow_entries(const QString &chatType, bool mutedKnown, bool muted, const CallStateView &call,
                                      bool member = true);

struct ChatActionConfirmation {
    QString title;
    QString body;
    QString confirmLabel;
};

// The confirmation of "clear_history", "join", "delete_chat" or "leave" for a chat with that
// header title (trimmed here); false for any other action.
bool chat_action_confirmation(const QString &action, const QString &title, bool isChannel, ChatActionConfirmation *out);

// The command a confirmed action sends for the chat; empty for an unknown action or chat 0.
QString chat_action_command(const QString &action, qint64 chatId);
