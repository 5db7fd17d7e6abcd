/*
 * Runs the chat page's overflow menu and the confirmations of chat actions through system dialogs.
 * onOverflow builds a list dialog from overflow_entries and stores the entries' keys and the chat
 * id on it as properties; its finish maps the picked index back to a key, and runOverflowAction
 * emits a signal, sends the mute toggle or opens a confirmation. showConfirmation stores the
 * action and chat id on its dialog the same way, and its finish sends the command for that stored
 * chat. The latest dialog of each kind is held in a QPointer member.
 */
#include "conversation/chat_actions/chat_actions.h"

#include "event_link/command_lines.h"
#include "ui_kit/active_call_state.h"
#include "ui_kit/dialog_drop.h"
#include "ui_kit/info_tables.h"
#include "ui_kit/value_maps.h"

#include <bb/cascades/container.h>
#include <bb/cascades/label.h>
#include <bb/system/SystemDialog>
#include <bb/system/SystemListDialog>

#include <QStringList>

using bb::system::SystemDialog;
using bb::system::SystemListDialog;
using bb::system::SystemUiResult;

namespace {
const char *kChatAction = "chat_action";
const char *kChatId = "chat_id";
const char *kOverflowActions = "overflow_actions";
}  // namespace

ChatActions::ChatActions(PartContext &context, const OpenChat &openChat, const Controls &controls, QObject *parent)
    : QObject(parent), m_context(context), m_openChat(openChat), m_controls(controls) {}

// A label already destroyed reads as an empty title, which the confirmation texts word
// generically.
QString ChatActions::chatTitle() const { return m_controls.title ? m_controls.title->text() : QString(); }

bool ChatActions::chatPageVisible() const { return m_controls.page && m_controls.page->isVisible(); }

ChatActions::~ChatActions() {
    // QPointer reads null once its dialog is gone, and deleting null does nothing.
    delete chatActionDialog.data();
    delete overflowDialog.data();
}

void ChatActions::confirmChatAction(const QString &action) {
    const qint64 chatId = m_openChat.currentChatId;
    if (chatId == 0) return;
    showConfirmation(action, chatId);
}

void ChatActions::showConfirmation(const QString &action, qint64 chatId) {
    dropDialog(chatActionDialog);
    ChatActionConfirmation texts;
    // An action without texts shows nothing; dropDialog has already run on any earlier
    // confirmation.
    if (!chat_action_confirmation(action, chatTitle(), m_openChat.currentChatType == QLatin1String("channel"), &texts))
        return;
    auto *dialog = new SystemDialog(this);
    chatActionDialog = dialog;
    dialog->setTitle(texts.title);
    dialog->setBody(texts.body);
    dialog->confirmButton()->setLabel(texts.confirmLabel);
    dialog->cancelButton()->setLabel(QStringLiteral("Cancel"));
    // Read back in onChatActionDialogFinished, not taken from the chat open at that time.
    dialog->setProperty(kChatAction, action);
    dialog->setProperty(kChatId, chatId);
    connect(dialog, &SystemDialog::finished, this, &ChatActions::onChatActionDialogFinished);
    dialog->show();
}

void ChatActions::onChatActionDialogFinished(SystemUiResult::Type value) {
    auto *dialog = qobject_cast<SystemDialog *>(sender());
    if (!dialog) return;
    // Cleared only while it is still this dialog, so a newer one held in the member stays.
    if (dialog == chatActionDialog) chatActionDialog = nullptr;
    // deleteLater rather than delete: the dialog's properties are still read below.
    dialog->deleteLater();
    if (value != SystemUiResult::ConfirmButtonSelection) return;
    const QString line =
        chat_action_command(dialog->property(kChatAction).toString(), dialog->property(kChatId).toLongLong());
    if (!line.isEmpty()) m_context.sendLine(line);
}

bool ChatActions::openChatIsMember() const {
    // The chat's details say whether the user is in it; until they came, a chat in the chat
    // list is one the user is in (as the chat information page reads it).
    const qint64 chatId = m_openChat.currentChatId;
    const QVariantMap info = m_context.infoTables().chatInfo(chatId);
    if (info.contains(QStringLiteral("is_member"))) return rowBool(info, QStringLiteral("is_member"));
    return !m_context.chatRow(chatId).isEmpty();
}

void ChatActions::onOverflow(bb::cascades::TapEvent *) {
    m_context.appendLog(QStringLiteral("ui: overflow"));
    dropDialog(overflowDialog);
    // The menu opens only over a visible chat page; a page already destroyed counts as hidden.
    if (!chatPageVisible()) return;
    const ActiveCallState &call = m_context.activeCall();
    const QList<OverflowEntry> entries =
        overflow_entries(m_openChat.currentChatType, m_openChat.currentChatMutedKnown, m_openChat.currentChatMuted,
                         CallStateView{call.callId, call.muted}, openChatIsMember());
    // keys runs parallel to the dialog's items: item i runs keys[i].
    QStringList keys;
    auto *dialog = new SystemListDialog(this);
    overflowDialog = dialog;
    dialog->setTitle(QStringLiteral("Chat"));
    dialog->setDismissAutomatically(true);
    dialog->confirmButton()->setLabel(QString());
    for (const OverflowEntry &e : entries) {
        dialog->appendItem(e.label);
        keys << e.key;
    }
    dialog->setProperty(kOverflowActions, keys);
    // The chat id at opening time, compared in onOverflowDialogFinished with the chat open by
    // then.
    dialog->setProperty(kChatId, m_openChat.currentChatId);
    connect(dialog, qOverload<SystemUiResult::Type>(&SystemListDialog::finished), this,
            &ChatActions::onOverflowDialogFinished);
    dialog->show();
}

void ChatActions::onOverflowDialogFinished(SystemUiResult::Type) {
    auto *dialog = qobject_cast<SystemListDialog *>(sender());
    if (!dialog) return;
    if (dialog == overflowDialog) overflowDialog = nullptr;
    dialog->deleteLater();
    const QList<int> picked = dialog->selectedIndices();
    const QStringList keys = dialog->property(kOverflowActions).toStringList();
    // A dismissal with no pick, or an index outside the stored keys, does nothing.
    if (picked.isEmpty() || picked.first() < 0 || picked.first() >= keys.size()) return;
    const qint64 chatId = m_openChat.currentChatId;
    // The menu was built for the chat it was opened in.
    if (chatId == 0 || dialog->property(kChatId).toLongLong() != chatId) return;
    runOverflowAction(keys.at(picked.first()), chatId);
}

void ChatActions::runOverflowAction(const QString &key, qint64 chatId) {
    m_context.appendLog(QStringLiteral("ui: overflow pick %1").arg(key));
    if (key == QLatin1String("search")) {
        emit searchRequested();
    } else if (key == QLatin1String("call_start")) {
        emit callRequested();
    } else if (key == QLatin1String("call_end")) {
        emit endCallRequested();
    } else if (key == QLatin1String("call_mute")) {
        emit callMuteToggleRequested();
    } else if (key == QLatin1String("mute")) {
        // Mute needs no confirmation: the toggle goes out at once for the chat the menu was opened
        // in.
        m_context.sendLine(corvid::commandLine(corvid::Command::MuteToggle, {chatId}));
    } else if (key == QLatin1String("clear_history") || key == QLatin1String("delete_chat") ||
               key == QLatin1String("leave") || key == QLatin1String("join")) {
        showConfirmation(key, chatId);
    } else if (key == QLatin1String("reload_chats")) {
        emit chatsReloadRequested();
    }
}

// Only the overflow menu is dropped; a confirmation stays, as it carries its own chat id.
void ChatActions::resetForChat() { dropDialog(overflowDialog); }
