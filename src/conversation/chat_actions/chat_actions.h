#pragma once
// The open chat's actions: the overflow menu of the chat page (call entries, Search,
// Mute/Unmute, Clear history, Delete chat, Leave group/channel) and the confirmation each
// destructive action asks for, worded by the chat's type and title, which sends one command
// ("clear_history", "join", "leave", "delete_chat") when confirmed. Failures come back as
// "action_error", which the chat list shows.
//
// Dialogs carry their chat id: a confirmation acts on the chat it named even when another
// chat is open by then; an overflow pick for a chat no longer open does nothing. The entries
// that belong to other parts (the call, the in-chat search, the chat list) come out as signals.
#include "conversation/chat_actions/chat_action_texts.h"
#include "ui_kit/open_chat.h"
#include "ui_kit/part_context.h"

#include <bb/system/SystemUiResult>

#include <QObject>
#include <QPointer>

namespace bb::cascades {
class Container;
class Label;
class TapEvent;
}  // namespace bb::cascades
namespace bb::system {
class SystemDialog;
class SystemListDialog;
}  // namespace bb::system

class ChatActions : public QObject {
    Q_OBJECT
public:
    // The chat page's controls the actions read: the header's title (the confirmations name
    // the chat) and the page (the overflow opens only over it).
    struct Controls {
        QPointer<bb::cascades::Label> title;
        QPointer<bb::cascades::Container> page;
    };

    ChatActions(PartContext &context, const OpenChat &openChat, const Controls &controls, QObject *parent = nullptr);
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

signals:
    // The overflow's entries of other parts: the in-chat search, the call of the open chat,
    // its end and its microphone, the chat list asked for again.
    void searchRequested();
    void callRequested();
    void endCallRequested();
    void callMuteToggleRequested();
    void chatsReloadRequested();

public slots:
    void onOverflow(bb::cascades::TapEvent *event = nullptr);
    void onOverflowDialogFinished(bb::system::SystemUiResult::Type value);
    void onChatActionDialogFinished(bb::system::SystemUiResult::Type value);

private:
    void showConfirmation(const QString &action, qint64 chatId);
    QString chatTitle() const;
    bool chatPageVisible() const;
    bool openChatIsMember() const;

    PartContext &m_context;
    const OpenChat &m_openChat;
    const Controls m_controls;
};
