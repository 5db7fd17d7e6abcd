// Forwarding messages of the open chat to chosen chats, and deleting them for the user or for
// everyone. Both wait for the messages' properties first and leave out what is not allowed.
#include "conversation/actions/delete_plan.h"
#include "conversation/actions/message_actions.h"
#include "ui_kit/dialog_drop.h"

#include <bb/system/SystemDialog.h>
#include <bb/system/SystemListDialog.h>

#include <QVariantList>

using bb::system::ListSelectionIndicator;
using bb::system::ListSelectionMode;
using bb::system::SystemDialog;
using bb::system::SystemListDialog;
using bb::system::SystemUiResult;

namespace {

// Drops ids below 1, so the ids stored on a dialog are all positive; order and duplicates are
// kept.
QVariantList toVariantList(const QList<qint64> &ids) {
    QVariantList out;
    for (qint64 id : ids)
        if (id >= 1) out << id;
    return out;
}

// A value that is not a list gives an empty list, and an entry that does not convert becomes 0.
QList<qint64> toIdList(const QVariant &value) {
    QList<qint64> out;
    for (const QVariant &v : value.toList()) out << v.toLongLong();
    return out;
}

// A held line counts as delivered, the same as a sent one.
bool delivered(SendResult result) { return result == SendResult::Sent || result == SendResult::Held; }

}  // namespace

// -- Forward

void MessageActions::showForwardDialog(const QList<qint64> &ids, bool exitSelection) {
    // When any properties are missing, the ids and the exit flag are stored and the flow resumes
    // once the answers arrive. A second call before then replaces the stored ids.
    if (ids.isEmpty() || !m_openChat.isOpen()) return;
    if (!ensureProperties(ids, Asked::ByUser)) {
        pendingForwardIds = ids;
        pendingForwardExitSelection = exitSelection;
        m_host.showToast(QStringLiteral("Loading message permissions\u2026"));
        return;
    }
    // Only messages whose properties carry the forward flag go on. Example: ids {3, 4, 5} with 4
    // not forwardable gives {3, 5} and the "Some messages" toast.
    QList<qint64> allowed;
    for (qint64 id : ids)
        if (propertyFlag(messagePropertiesForId(id), propkey::forward)) allowed << id;
    if (allowed.isEmpty()) {
        m_host.showToast(QStringLiteral("Cannot forward selected messages"));
        return;
    }
    if (allowed.size() < ids.size()) m_host.showToast(QStringLiteral("Some messages can't be forwarded"));
    showForwardDialogHeuristic(allowed, exitSelection);
}

// No property check is made here; the ids are taken as already allowed.
void MessageActions::showForwardDialogHeuristic(const QList<qint64> &ids, bool exitSelection) {
    if (ids.isEmpty()) return;
    const QList<ChatChoice> chats = m_host.forwardChoices();
    if (chats.isEmpty()) {
        m_host.showToast(QStringLiteral("No chats"));
        return;
    }
    // Any earlier forward dialog is dropped, so only one is open at a time.
    dropDialog(forwardDialog);
    auto *dialog = new SystemListDialog(QStringLiteral("Done"), QStringLiteral("Cancel"), this);
    forwardDialog = dialog;
    dialog->setTitle(QStringLiteral("Forward to"));
    dialog->setBody(QStringLiteral("Select chats"));
    dialog->setSelectionMode(ListSelectionMode::Multiple);
    dialog->setSelectionIndicator(ListSelectionIndicator::Highlight);
    dialog->setDismissAutomatically(false);
    QVariantList chatIds;
    for (const ChatChoice &chat : chats) {
        // Chats with id 0 get neither a row nor an entry in chatIds, which keeps row indices and
        // chatIds indices aligned.
        if (chat.id == 0) continue;
        const QString title = chat.title.trimmed();
        dialog->appendItem(title.isEmpty() ? QStringLiteral("Chat %1").arg(chat.id) : title);
        chatIds << chat.id;
    }
    // The values the finished handler needs travel on the dialog itself; the exit flag is stored
    // as the text "true" or "false".
    dialog->setProperty("fwd_chat_ids", chatIds);
    dialog->setProperty("fwd_message_ids", toVariantList(ids));
    dialog->setProperty("fwd_from_chat_id", m_openChat.currentChatId);
    dialog->setProperty("fwd_exit_selection", exitSelection ? QStringLiteral("true") : QStringLiteral("false"));
    connect(dialog, qOverload<SystemUiResult::Type>(&SystemListDialog::finished), this,
            &MessageActions::onForwardDialogFinished);
    dialog->show();
}

void MessageActions::onForwardDialogFinished(SystemUiResult::Type result) {
    // A repeated finished report returns null here, so the forward is sent only once; a cancel
    // just lets the dialog be deleted.
    SystemListDialog *dialog = takeFinishedDialog(forwardDialog);
    if (!dialog || result != SystemUiResult::ConfirmButtonSelection) return;
    const qint64 fromChatId = dialog->property("fwd_from_chat_id").toLongLong();
    // Chosen for a chat that is no longer open: its messages are not on screen any more.
    if (!chatStillOpen(fromChatId)) return;
    const QVariantList chatIds = dialog->property("fwd_chat_ids").toList();
    const QList<qint64> messageIds = toIdList(dialog->property("fwd_message_ids"));
    QList<qint64> targets;
    // Picked rows map to chat ids by index; indices out of range and ids that are zero or repeated
    // are skipped. Example: rows {0, 2} over ids {10, 20, 30} give targets {10, 30}.
    for (int index : dialog->selectedIndices()) {
        if (index < 0 || index >= chatIds.size()) continue;
        const qint64 id = chatIds.at(index).toLongLong();
        if (id != 0 && !targets.contains(id)) targets << id;
    }
    if (messageIds.isEmpty() || targets.isEmpty()) {
        m_host.showToast(QStringLiteral("No chats selected"));
        return;
    }
    // Only lines that reached the backend count as forwarded (its refusal comes later as a
    // "td_error"); the first line that does not go stops the rest.
    bool sent = true;
    for (const QString &line : forward_command_lines(targets, fromChatId, messageIds))
        if (!(sent = delivered(m_host.sendLine(line)))) break;
    // The success toast counts distinct target chats, so two targets give "Forwarded to 2 chats".
    if (!sent)
        m_host.showToast(QStringLiteral("Forward failed"));
    else
        m_host.showToast(targets.size() == 1 ? QStringLiteral("Forwarded")
                                             : QStringLiteral("Forwarded to %1 chats").arg(targets.size()));
    // Selection mode ends after a confirm even when sending failed; a cancel returned earlier and
    // leaves it on.
    if (dialog->property("fwd_exit_selection").toString() == QLatin1String("true")) setSelectionMode(false);
}

// -- Delete

void MessageActions::showDeleteDialog(const QList<qint64> &ids, bool exitSelection) {
    // Waits for properties the same way as forward, in the delete flow's own fields.
    if (ids.isEmpty() || !m_openChat.isOpen()) return;
    if (!ensureProperties(ids, Asked::ByUser)) {
        pendingDeleteIds = ids;
        pendingDeleteExitSelection = exitSelection;
        m_host.showToast(QStringLiteral("Loading message permissions\u2026"));
        return;
    }
    // plan_delete decides which ids can go, which go for everyone and which only for the user, and
    // the confirmation text; a message counts as the user's own when its row has the outgoing
    // flag.
    DeleteContext context;
    context.privateChat = m_openChat.isPrivateLike();
    context.chatTitle = m_host.chatTitleText();
    context.isOwn = [this](qint64 id) { return rowBool(m_host.messageRow(id), rowkey::outgoing); };
    context.properties = [this](qint64 id) { return messagePropertiesForId(id); };
    const DeletePlan plan = plan_delete(ids, context);
    if (plan.deletable.isEmpty()) {
        m_host.showToast(QStringLiteral("Cannot delete selected messages"));
        return;
    }
    if (plan.deletable.size() < ids.size()) m_host.showToast(QStringLiteral("Some messages can't be deleted"));
    dropDialog(deleteDialog);
    auto *dialog = new SystemDialog(QStringLiteral("Delete"), QStringLiteral("Cancel"), this);
    deleteDialog = dialog;
    dialog->setTitle(QStringLiteral("Delete"));
    dialog->setBody(plan.body);
    // The remember-me box serves as the "for everyone" choice and is shown only when the plan
    // offers it, ticked as the plan says.
    if (plan.hasCheckBox) {
        dialog->setIncludeRememberMe(true);
        dialog->setRememberMeText(plan.checkBoxText);
        dialog->setRememberMeChecked(plan.checkBoxTicked);
    }
    dialog->setProperty("del_chat_id", m_openChat.currentChatId);
    dialog->setProperty("del_message_ids", toVariantList(plan.deletable));
    dialog->setProperty("del_message_ids_all", toVariantList(plan.forAll));
    dialog->setProperty("del_message_ids_self", toVariantList(plan.selfOnly));
    dialog->setProperty("del_exit_selection", exitSelection ? QStringLiteral("true") : QStringLiteral("false"));
    connect(dialog, &SystemDialog::finished, this, &MessageActions::onDeleteDialogFinished);
    dialog->show();
}

void MessageActions::onDeleteDialogFinished(SystemUiResult::Type result) {
    SystemDialog *dialog = takeFinishedDialog(deleteDialog);
    if (!dialog || result != SystemUiResult::ConfirmButtonSelection) return;
    const qint64 chatId = dialog->property("del_chat_id").toLongLong();
    if (!chatStillOpen(chatId)) return;
    // Deletes for everyone only when the box was shown and ticked.
    const bool forEveryone = dialog->includeRememberMe() && dialog->rememberMeSelection();
    const QStringList lines = delete_command_lines(chatId, toIdList(dialog->property("del_message_ids_all")),
                                                   toIdList(dialog->property("del_message_ids_self")), forEveryone);
    // When there are no lines, no toast is shown, but selection mode still ends if asked.
    if (!lines.isEmpty()) {
        bool sent = true;
        for (const QString &line : lines)
            if (!(sent = delivered(m_host.sendLine(line)))) break;
        // "Deleting…" means only that the lines went out; a backend failure arrives later as
        // "delete_error".
        m_host.showToast(sent ? QStringLiteral("Deleting\u2026") : QStringLiteral("Delete failed"));
    }
    if (dialog->property("del_exit_selection").toString() == QLatin1String("true")) setSelectionMode(false);
}
