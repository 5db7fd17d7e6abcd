#pragma once
// The open chat's actions: the overflow menu of the chat page (call entries, Search,
// Mute/Unmute, Clear history, Delete chat, Leave group/channel) and the confirmation each
// destructive action asks for, worded by the chat's type and title, which sends one command
// ("clear_history", "join", "leave", "delete_chat") when confirmed. Failures come back as
// "action_error", which the chat list shows.
//
// Dialogs carry their chat id: a confirmation acts on the chat it named even when another
// chat is open by then; an overflow pick for a chat no longer open does nothing.
#include "conversation/chat_actions/chat_action_texts.h"
#include "ui_kit/part_context.h"

#include <bb/system/SystemUiResult>

#include <QObject>
#include <QPointer>

namespace bb::cascades {
class TapEvent;
}
namespace bb::system {
class SystemDialog;
class SystemListDialog;
}  // namespace bb::system

class ChatActions : public QObject {
    Q_OBJECT
public:
    class Host {
    public:
        virtual SendResult sendLine(const QString &line) = 0;
        virtual void appendLog(const QString &text) = 0;
        virtual qint64 currentChatId() const = 0;
        virtual QString currentChatType() const = 0;
        virtual bool currentChatMutedKnown() const = 0;
        virtual bool currentChatMuted() const = 0;
        // The chat header's title text.
        virtual QString chatTitle() const = 0;
        virtual bool chatPageVisible() const = 0;
        // The call side: the active call, and what its entries do.
        virtual CallStateView activeCall() const = 0;
        virtual void startCallFromCurrentChat() = 0;
        virtual void endActiveCall() = 0;
        virtual void toggleActiveCallMute() = 0;
        // The in-chat search prompt.
        virtual void openSearch() = 0;
        // Asks the backend for the chat list again.
        virtual void reloadChats() = 0;

    protected:
        ~Host() = default;
    };

    explicit ChatActions(Host &host, QObject *parent = nullptr);
    ~ChatActions() override;

    // Shows the confirmation of an action for the open chat (also the chat information
    // screen's buttons).
    void confirmChatAction(const QString &action);
    // What an overflow entry's key does for the chat the menu was opened in ("search",
    // "call_start", "call_end", "call_mute", "mute", "clear_history", "delete_chat", "leave",
    // "reload_chats"); an unknown key does nothing.
    void runOverflowAction(const QString &key, qint64 chatId);
    // Another chat was opened or the chat was left: an open overflow menu is closed.
    void resetForChat();

    QPointer<bb::system::SystemDialog> chatActionDialog;
    QPointer<bb::system::SystemListDialog> overflowDialog;

public slots:
    void onOverflow(bb::cascades::TapEvent *event = nullptr);
    void onOverflowDialogFinished(bb::system::SystemUiResult::Type value);
    void onChatActionDialogFinished(bb::system::SystemUiResult::Type value);

private:
    void showConfirmation(const QString &action, qint64 chatId);

    Host &m_host;
};
