// The message menu: opened from a bubble tap with the message's properties (waiting for them
// at most kPendingMenuTimeoutMs), or from the row alone when they cannot be had.
#include "conversation/actions/message_actions.h"
#include "conversation/actions/message_menu_entries.h"
#include "ui_kit/dialog_drop.h"

#include <bb/system/Clipboard>
#include <bb/system/SystemDialog.h>
#include <bb/system/SystemListDialog.h>

#include <QVariantList>

using bb::system::ListSelectionMode;
using bb::system::SystemListDialog;
using bb::system::SystemUiResult;

namespace {

// The property names under which a menu dialog carries its message, its action keys in row order,
// and its chat.
const char *const kMenuMessageId = "menu_message_id";
const char *const kMenuActions = "menu_actions";
const char *const kMenuChatId = "menu_chat_id";
// Set on a dialog once its finished report was acted on (the list dialog reports twice).
const char *const kHandled = "dialog_handled";

}  // namespace

// The dialog is found through sender(), so this works only when called from a slot connected to a
// dialog's finished signal. The handled mark makes a second report return null. The member is
// cleared only if it still points at this dialog, since a newer one may have replaced it. Deletion
// is deferred so the caller can still read the properties.
template <typename Dialog>
Dialog *MessageActions::takeFinishedDialog(QPointer<Dialog> &member) {
    auto *dialog = qobject_cast<Dialog *>(sender());
    if (!dialog || dialog->property(kHandled).toBool()) return nullptr;
    dialog->setProperty(kHandled, true);
    if (member == dialog) member = nullptr;
    dialog->deleteLater();
    return dialog;
}

// Explicit instantiations for the two dialog types, because the template is defined only in this
// file.
template bb::system::SystemListDialog *MessageActions::takeFinishedDialog(QPointer<bb::system::SystemListDialog> &);
template bb::system::SystemDialog *MessageActions::takeFinishedDialog(QPointer<bb::system::SystemDialog> &);

void MessageActions::onMessageMenuRequested(qint64 messageId) {
    if (messageId >= 1) showMessageMenu(messageId);
}

// Without cached properties, the id is stored and the timer started; either the answer or the
// timeout then opens the menu. A new request replaces the stored id and restarts the timer.
void MessageActions::showMessageMenu(qint64 messageId) {
    if (messageId < 1 || selectionModeActive || !m_openChat.isOpen()) return;
    if (!messagePropertiesCache.contains(messageId)) {
        pendingMenuMessageId = messageId;
        requestProperties(messageId, Asked::ByUser);
        pendingMenuTimer.start();
        return;
    }
    // With the properties at hand, any earlier wait is cancelled.
    pendingMenuMessageId = 0;
    pendingMenuTimer.stop();
    openMenu(messageId, false);
}

void MessageActions::showMessageMenuHeuristic(qint64 messageId) {
    if (messageId < 1 || !m_openChat.isOpen() || selectionModeActive) return;
    openMenu(messageId, true);
}

void MessageActions::onPendingMenuTimeout() {
    // The backend is silent or slow: the menu from the row alone rather than none. A late
    // answer is still cached.
    const qint64 id = pendingMenuMessageId;
    // An id of 0 means the wait was already settled.
    if (id < 1) return;
    pendingMenuMessageId = 0;
    m_host.appendLog(QStringLiteral("ui: message menu without properties id=%1\n").arg(id));
    showMessageMenuHeuristic(id);
}

// The entries come from the row alone when heuristic, otherwise from the cached properties and the
// row. Texts and action keys are appended in the same order, so a picked index maps to its action.
void MessageActions::openMenu(qint64 messageId, bool heuristic) {
    dropDialog(messageMenuDialog);
    const MenuRowValues row = menu_row_values(m_host.messageRow(messageId));
    const bool reactionsOpen = m_host.reactionsOpenInCurrentChat();
    const QList<MenuEntry> entries =
        heuristic ? heuristic_menu_entries(row, reactionsOpen)
                  : properties_menu_entries(messagePropertiesCache.value(messageId), row, reactionsOpen);
    auto *dialog = new SystemListDialog(this);
    messageMenuDialog = dialog;
    dialog->setTitle(QStringLiteral("Message"));
    dialog->setSelectionMode(ListSelectionMode::Single);
    dialog->setDismissAutomatically(true);
    // The confirm button's label is emptied and the dialog dismisses itself, so picking an item
    // ends it.
    dialog->confirmButton()->setLabel(QString());
    QStringList actions;
    for (const MenuEntry &entry : entries) {
        dialog->appendItem(entry.text);
        actions << entry.action;
    }
    dialog->setProperty(kMenuMessageId, messageId);
    dialog->setProperty(kMenuActions, actions);
    dialog->setProperty(kMenuChatId, m_openChat.currentChatId);
    connect(dialog, qOverload<SystemUiResult::Type>(&SystemListDialog::finished), this,
            &MessageActions::onMessageMenuDialogFinished);
    dialog->show();
}

// The result is ignored; only a valid selected index leads to an action.
void MessageActions::onMessageMenuDialogFinished(SystemUiResult::Type) {
    SystemListDialog *dialog = takeFinishedDialog(messageMenuDialog);
    if (!dialog) return;
    const qint64 messageId = dialog->property(kMenuMessageId).toLongLong();
    const qint64 chatId = dialog->property(kMenuChatId).toLongLong();
    const QStringList actions = dialog->property(kMenuActions).toStringList();
    const QList<int> picked = dialog->selectedIndices();
    if (picked.isEmpty() || picked.first() < 0 || picked.first() >= actions.size()) return;
    // A pick for a chat that is no longer open would act on the wrong chat.
    if (!chatStillOpen(chatId)) return;
    runMenuAction(actions.at(picked.first()), chatId, messageId);
}

// An unknown action key does nothing. Forward and delete go through the full dialogs with one id
// and keep selection mode as it is.
void MessageActions::runMenuAction(const QString &action, qint64 chatId, qint64 messageId) {
    if (action == QLatin1String("reply")) {
        m_host.replyToMessage(messageId);
    } else if (action == QLatin1String("reactions")) {
        m_host.showReactionsDialog(messageId);
    } else if (action == QLatin1String("forward")) {
        showForwardDialog({messageId}, false);
    } else if (action == QLatin1String("pin")) {
        // Pin is sent directly; a sent or held line counts as success, as in the forward and
        // delete flows.
        const SendResult sent = m_host.sendLine(QStringLiteral("pin %1 %2").arg(chatId).arg(messageId));
        m_host.showToast(sent == SendResult::Sent || sent == SendResult::Held ? QStringLiteral("Pinning\u2026")
                                                                              : QStringLiteral("Pin failed"));
    } else if (action == QLatin1String("save_as")) {
        m_host.saveMessageAs(messageId);
    } else if (action == QLatin1String("delete")) {
        showDeleteDialog({messageId}, false);
    } else if (action == QLatin1String("edit")) {
        m_host.editMessage(messageId);
    } else if (action == QLatin1String("copy")) {
        copyMessageText(messageId);
    } else if (action == QLatin1String("select")) {
        // Selection mode is turned on first, then this message is marked.
        setSelectionMode(true);
        toggleMessageSelection(messageId);
    }
}

// An empty text is not copied and shows no toast; otherwise the clipboard is cleared and the text
// is put in as UTF-8 plain text.
void MessageActions::copyMessageText(qint64 messageId) {
    const QString text = rowText(m_host.messageRow(messageId), rowkey::text);
    if (text.isEmpty()) return;
    bb::system::Clipboard clipboard;
    clipboard.clear();
    clipboard.insert(QStringLiteral("text/plain"), text.toUtf8());
    m_host.showToast(QStringLiteral("Copied"));
}
