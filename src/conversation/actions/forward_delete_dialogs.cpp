/*
 * Runs the forward and delete confirmations for the open chat's messages. Each request first asks
 * MessageActions for the messages' properties. If they are not cached yet, the ids wait in a
 * pending list, and takeAnswer or takeRefusal opens the dialog later. The dialog carries its chat
 * id, message ids and exit-selection flag as properties, so its finished handler works from what
 * was shown. Each finished report is taken once through takeFinishedDialog, and lines go out
 * through sendLine, stopping at the first one that is not delivered.
 */
#include "conversation/actions/forward_delete_dialogs.h"

#include "conversation/actions/delete_plan.h"
#include "conversation/actions/finished_dialog.h"
#include "conversation/history/message_history.h"
#include "ui_kit/chat_row.h"
#include "ui_kit/dialog_drop.h"
#include "ui_kit/value_maps.h"

#include <bb/cascades/label.h>
#include <bb/system/SystemDialog.h>
#include <bb/system/SystemListDialog.h>

#include <QVariantList>

using bb::system::ListSelectionIndicator;
using bb::system::ListSelectionMode;
using bb::system::SystemDialog;
using bb::system::SystemListDialog;
using bb::system::SystemUiResult;

namespace {

// Skips ids below 1, so the dialog properties never carry them.
QVariantList toVariantList(const QList<qint64> &ids) {
    QVariantList out;
    for (qint64 id : ids)
        if (id >= 1) out << id;
    return out;
}

// Reads each entry with toLongLong; a value that is not a list gives an empty list.
QList<qint64> toIdList(const QVariant &value) {
    QList<qint64> out;
    for (const QVariant &v : value.toList()) out << v.toLongLong();
    return out;
}

// Held counts as delivered along with Sent; any other result stops the sending loop and shows a
// failure toast.
bool delivered(SendResult result) { return result == SendResult::Sent || result == SendResult::Held; }

}  // namespace

ForwardDeleteDialogs::ForwardDeleteDialogs(PartContext &context, const OpenChat &openChat, MessageHistory &history,
                                           MessageActions &actions)
    : QObject(nullptr), m_context(context), m_openChat(openChat), m_history(history), m_actions(actions) {}

void ForwardDeleteDialogs::setChatTitleLabel(bb::cascades::Label *label) { m_chatTitle = label; }

// Deletes only the dialogs still held; a QPointer reads null once its dialog is gone.
ForwardDeleteDialogs::~ForwardDeleteDialogs() {
    delete m_forwardDialog.data();
    delete m_deleteDialog.data();
}

// Drops both waiting requests without showing anything, so a later properties answer opens no
// dialog.
void ForwardDeleteDialogs::clearPending() {
    m_pendingForwardIds.clear();
    m_pendingForwardExitSelection = false;
    m_pendingDeleteIds.clear();
    m_pendingDeleteExitSelection = false;
}

// Called when properties may have arrived. A waiting forward is tried first; if it opens, the
// waiting delete stays for a later call. The ids are cleared before showing, so they are not taken
// twice.
void ForwardDeleteDialogs::takeAnswer() {
    if (!m_pendingForwardIds.isEmpty()) {
        const QList<qint64> ids = m_pendingForwardIds;
        if (m_actions.ensureProperties(ids, MessageActions::Asked::Automatically)) {
            m_pendingForwardIds.clear();
            const bool exit = m_pendingForwardExitSelection;
            m_pendingForwardExitSelection = false;
            showForwardDialog(ids, exit);
            return;
        }
    }
    if (!m_pendingDeleteIds.isEmpty()) {
        const QList<qint64> ids = m_pendingDeleteIds;
        if (m_actions.ensureProperties(ids, MessageActions::Asked::Automatically)) {
            m_pendingDeleteIds.clear();
            const bool exit = m_pendingDeleteExitSelection;
            m_pendingDeleteExitSelection = false;
            showDeleteDialog(ids, exit);
        }
    }
}

// Called when one message's properties are refused. The id is removed from the first waiting list
// that holds it, forward before delete. If that list is now empty, the request ends with a second
// toast; if every remaining id has properties, its dialog opens. Returns whether any list held the
// id.
bool ForwardDeleteDialogs::takeRefusal(qint64 messageId) {
    struct Waiting {
        QList<qint64> &ids;
        bool &exitSelection;
        const char *some;
        const char *none;
        void (ForwardDeleteDialogs::*show)(const QList<qint64> &, bool);
    };
    // Waiting holds references to the members, so the removals and clears below change the pending
    // state itself.
    for (Waiting w : {Waiting{m_pendingForwardIds, m_pendingForwardExitSelection, "Some messages can't be forwarded",
                              "Cannot forward selected messages", &ForwardDeleteDialogs::showForwardDialog},
                      Waiting{m_pendingDeleteIds, m_pendingDeleteExitSelection, "Some messages can't be deleted",
                              "Cannot delete selected messages", &ForwardDeleteDialogs::showDeleteDialog}}) {
        if (!w.ids.contains(messageId)) continue;
        w.ids.removeAll(messageId);
        m_context.showToast(QString::fromUtf8(w.some));
        if (w.ids.isEmpty()) {
            w.exitSelection = false;
            m_context.showToast(QString::fromUtf8(w.none));
        } else if (m_actions.ensureProperties(w.ids, MessageActions::Asked::Automatically)) {
            const QList<qint64> ids = w.ids;
            w.ids.clear();
            const bool exit = w.exitSelection;
            w.exitSelection = false;
            (this->*w.show)(ids, exit);
        }
        return true;
    }
    return false;
}

// -- Forward

void ForwardDeleteDialogs::showForwardDialog(const QList<qint64> &ids, bool exitSelection) {
    if (ids.isEmpty() || !m_openChat.isOpen()) return;
    // Without cached properties the request waits for takeAnswer or takeRefusal; a new request
    // replaces any forward already waiting.
    if (!m_actions.ensureProperties(ids, MessageActions::Asked::ByUser)) {
        m_pendingForwardIds = ids;
        m_pendingForwardExitSelection = exitSelection;
        m_context.showToast(QStringLiteral("Loading message permissions\u2026"));
        return;
    }
    QList<qint64> allowed;
    // Only messages with the forward flag are offered; e.g. 3 selected with 1 forwardable forward
    // that one and show "some can't" first.
    for (qint64 id : ids)
        if (propertyFlag(m_actions.messagePropertiesForId(id), propkey::forward)) allowed << id;
    if (allowed.isEmpty()) {
        m_context.showToast(QStringLiteral("Cannot forward selected messages"));
        return;
    }
    if (allowed.size() < ids.size()) m_context.showToast(QStringLiteral("Some messages can't be forwarded"));
    showForwardDialogHeuristic(allowed, exitSelection);
}

void ForwardDeleteDialogs::showForwardDialogHeuristic(const QList<qint64> &ids, bool exitSelection) {
    if (ids.isEmpty()) return;
    const QList<QVariantMap> chats = m_context.chatRows();
    if (chats.isEmpty()) {
        m_context.showToast(QStringLiteral("No chats"));
        return;
    }
    // Drops any forward dialog already open, so only one is live, and m_forwardDialog tracks the
    // new one for takeFinishedDialog.
    dropDialog(m_forwardDialog);
    auto *dialog = new SystemListDialog(QStringLiteral("Done"), QStringLiteral("Cancel"), this);
    m_forwardDialog = dialog;
    dialog->setTitle(QStringLiteral("Forward to"));
    dialog->setBody(QStringLiteral("Select chats"));
    dialog->setSelectionMode(ListSelectionMode::Multiple);
    dialog->setSelectionIndicator(ListSelectionIndicator::Highlight);
    dialog->setDismissAutomatically(false);
    QVariantList chatIds;
    // chatIds gets one entry per appended item, in the same order, so a selected index maps back
    // to its chat; rows with id 0 get neither.
    for (const QVariantMap &chat : chats) {
        const qint64 id = rowInt(chat, rowkey::id);
        if (id == 0) continue;
        const QString title = display_name_text(rowText(chat, rowkey::title)).trimmed();
        dialog->appendItem(title.isEmpty() ? QStringLiteral("Chat %1").arg(id) : title);
        chatIds << id;
    }
    dialog->setProperty("fwd_chat_ids", chatIds);
    dialog->setProperty("fwd_message_ids", toVariantList(ids));
    dialog->setProperty("fwd_from_chat_id", m_openChat.currentChatId);
    // The flag is stored as text and compared with "true" when the dialog finishes.
    dialog->setProperty("fwd_exit_selection", exitSelection ? QStringLiteral("true") : QStringLiteral("false"));
    connect(dialog, qOverload<SystemUiResult::Type>(&SystemListDialog::finished), this,
            &ForwardDeleteDialogs::onForwardDialogFinished);
    dialog->show();
}

void ForwardDeleteDialogs::onForwardDialogFinished(SystemUiResult::Type result) {
    // Null for a repeat report. Otherwise the member lets go and the dialog is deleted later, so a
    // Cancel also ends it.
    SystemListDialog *dialog = takeFinishedDialog(sender(), m_forwardDialog);
    if (!dialog || result != SystemUiResult::ConfirmButtonSelection) return;
    const qint64 fromChatId = dialog->property("fwd_from_chat_id").toLongLong();
    // Chosen for a chat that is no longer open: its messages are not on screen any more.
    if (!chatStillOpen(fromChatId)) return;
    const QVariantList chatIds = dialog->property("fwd_chat_ids").toList();
    const QList<qint64> messageIds = toIdList(dialog->property("fwd_message_ids"));
    QList<qint64> targets;
    // Out-of-range indices are skipped and a chat chosen twice is kept once, so each target gets
    // one line.
    for (int index : dialog->selectedIndices()) {
        if (index < 0 || index >= chatIds.size()) continue;
        const qint64 id = chatIds.at(index).toLongLong();
        if (id != 0 && !targets.contains(id)) targets << id;
    }
    if (messageIds.isEmpty() || targets.isEmpty()) {
        m_context.showToast(QStringLiteral("No chats selected"));
        return;
    }
    // Only lines that reached the backend count as forwarded (its refusal comes later as a
    // "td_error"); the first line that does not go stops the rest.
    bool sent = true;
    for (const QString &line : forward_command_lines(targets, fromChatId, messageIds))
        if (!(sent = delivered(m_context.sendLine(line)))) break;
    if (!sent)
        m_context.showToast(QStringLiteral("Forward failed"));
    else
        m_context.showToast(targets.size() == 1 ? QStringLiteral("Forwarded")
                                                : QStringLiteral("Forwarded to %1 chats").arg(targets.size()));
    // Selection mode ends after a confirmed forward even if sending failed; Cancel, or a chat that
    // has closed, keeps it.
    if (dialog->property("fwd_exit_selection").toString() == QLatin1String("true")) m_actions.setSelectionMode(false);
}

// -- Delete

void ForwardDeleteDialogs::showDeleteDialog(const QList<qint64> &ids, bool exitSelection) {
    if (ids.isEmpty() || !m_openChat.isOpen()) return;
    if (!m_actions.ensureProperties(ids, MessageActions::Asked::ByUser)) {
        m_pendingDeleteIds = ids;
        m_pendingDeleteExitSelection = exitSelection;
        m_context.showToast(QStringLiteral("Loading message permissions\u2026"));
        return;
    }
    DeleteContext context;
    context.privateChat = m_openChat.isPrivateLike();
    context.chatTitle = m_chatTitle ? m_chatTitle->text() : QString();
    // isOwn reads the loaded history row, so an unloaded message counts as not own and leaves the
    // private-chat box unticked.
    context.isOwn = [this](qint64 id) { return rowBool(m_history.messageRow(id), rowkey::outgoing); };
    context.properties = [this](qint64 id) { return m_actions.messagePropertiesForId(id); };
    const DeletePlan plan = plan_delete(ids, context);
    if (plan.deletable.isEmpty()) {
        m_context.showToast(QStringLiteral("Cannot delete selected messages"));
        return;
    }
    if (plan.deletable.size() < ids.size()) m_context.showToast(QStringLiteral("Some messages can't be deleted"));
    dropDialog(m_deleteDialog);
    auto *dialog = new SystemDialog(QStringLiteral("Delete"), QStringLiteral("Cancel"), this);
    m_deleteDialog = dialog;
    dialog->setTitle(QStringLiteral("Delete"));
    dialog->setBody(plan.body);
    // The remember-me check box serves as the for-everyone choice and exists only when some
    // message may be deleted for everyone.
    if (plan.hasCheckBox) {
        dialog->setIncludeRememberMe(true);
        dialog->setRememberMeText(plan.checkBoxText);
        dialog->setRememberMeChecked(plan.checkBoxTicked);
    }
    dialog->setProperty("del_chat_id", m_openChat.currentChatId);
    dialog->setProperty("del_message_ids", toVariantList(plan.deletable));
    // The split lists travel with the dialog, so the answer uses the plan that was shown, not a
    // recomputed one.
    dialog->setProperty("del_message_ids_all", toVariantList(plan.forAll));
    dialog->setProperty("del_message_ids_self", toVariantList(plan.selfOnly));
    dialog->setProperty("del_exit_selection", exitSelection ? QStringLiteral("true") : QStringLiteral("false"));
    connect(dialog, &SystemDialog::finished, this, &ForwardDeleteDialogs::onDeleteDialogFinished);
    dialog->show();
}

void ForwardDeleteDialogs::onDeleteDialogFinished(SystemUiResult::Type result) {
    SystemDialog *dialog = takeFinishedDialog(sender(), m_deleteDialog);
    if (!dialog || result != SystemUiResult::ConfirmButtonSelection) return;
    const qint64 chatId = dialog->property("del_chat_id").toLongLong();
    if (!chatStillOpen(chatId)) return;
    // Without the check box, forEveryone stays false and every id goes into one self line.
    const bool forEveryone = dialog->includeRememberMe() && dialog->rememberMeSelection();
    const QStringList lines = delete_command_lines(chatId, toIdList(dialog->property("del_message_ids_all")),
                                                   toIdList(dialog->property("del_message_ids_self")), forEveryone);
    // No lines means no toast; "Deleting…" only reports that the lines were delivered.
    if (!lines.isEmpty()) {
        bool sent = true;
        for (const QString &line : lines)
            if (!(sent = delivered(m_context.sendLine(line)))) break;
        m_context.showToast(sent ? QStringLiteral("Deleting\u2026") : QStringLiteral("Delete failed"));
    }
    // As with forward, selection mode ends after a confirm even when sending failed.
    if (dialog->property("del_exit_selection").toString() == QLatin1String("true")) m_actions.setSelectionMode(false);
}
