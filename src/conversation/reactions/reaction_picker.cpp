/*
 * Lets the user pick a reaction for a message of the open chat and keeps the message row in step
 * with the backend. showReactionsDialog fills a system list dialog from the chat's allowed emoji
 * or the defaults, and stores the chat id, message id and emoji list on the dialog itself. When
 * the dialog finishes, the pick is sent as a react command, queued as a PendingPick with the row's
 * earlier reactions, and applied to the row at once. A reaction answer takes the oldest matching
 * pending pick, and an error puts that pick's entry back from the saved list. resetForChat drops
 * the dialog and every pending pick.
 */
#include "conversation/reactions/reaction_picker.h"

#include "conversation/history/message_history.h"
#include "conversation/reactions/reaction_lists.h"
#include "event_link/command_lines.h"
#include "event_link/event_fields.h"
#include "ui_kit/dialog_drop.h"
#include "ui_kit/format_text.h"
#include "ui_kit/info_tables.h"
#include "ui_kit/value_maps.h"
#include "ui_kit/message_list_values.h"

#include <bb/cascades/listview.h>
#include <bb/system/SystemListDialog>

using bb::system::SystemListDialog;
using bb::system::SystemUiResult;
using corvid::EventMember;

namespace {

// These are dynamic property names on the dialog: a pick's context travels with the dialog that
// showed it, and kHandled marks a dialog that was already processed.
const char *kChatId = "react_chat_id";
const char *kMessageId = "react_message_id";
const char *kEmojis = "react_emojis";
const char *kHandled = "react_handled";

// Appended to an item whose emoji the user already chose.
const QChar kCheckMark(0x2713);

}  // namespace

ReactionPicker::ReactionPicker(PartContext &context, const OpenChat &openChat, MessageHistory &history, QObject *parent)
    : QObject(parent), m_context(context), m_openChat(openChat), m_history(history) {}

// A dialog that is still open is cancelled and then deleted at once.
ReactionPicker::~ReactionPicker() {
    if (reactionsDialog) {
        reactionsDialog->cancel();
        delete reactionsDialog.data();
    }
}

void ReactionPicker::registerEventHandlers() {
    m_context.registerEventHandler(corvid::Event::ReactionOk,
                                   [this](const QVariantMap &event) { handleReactionOk(event); });
    m_context.registerEventHandler(corvid::Event::ReactionError,
                                   [this](const QVariantMap &event) { handleReactionError(event); });
}

// Reads the selection-mode property of the history's list; with no list this is false.
bool ReactionPicker::selectionMode() const {
    bb::cascades::ListView *list = m_history.list();
    return list && list->property(listvalue::kSelectionMode).toBool();
}

QStringList ReactionPicker::chatAvailableReactionEmojis(qint64 chatId, bool *known, bool *allowsAll) const {
    if (known) *known = false;
    if (allowsAll) *allowsAll = false;
    // With no chat (id 0), known and allowsAll stay false and the result is empty.
    if (chatId == 0) return {};
    return chat_available_reaction_emojis(m_context.infoTables().chatInfo(chatId), known, allowsAll);
}

bool ReactionPicker::messageHasChosenReaction(qint64 messageId, const QString &emoji) const {
    if (messageId < 1 || emoji.isEmpty()) return false;
    return row_has_chosen_reaction(m_history.messageRow(messageId), emoji);
}

// Applies the pick to a copy of the row and writes it back only when apply_reaction_to_row reports
// a change. An unknown message, which gives an empty row, is left alone.
void ReactionPicker::applyOptimisticReactionToMessage(qint64 messageId, const QString &emoji, bool add) {
    if (messageId < 1 || emoji.isEmpty()) return;
    QVariantMap row = m_history.messageRow(messageId);
    if (row.isEmpty()) return;
    if (apply_reaction_to_row(row, emoji, add)) m_history.replaceMessageRow(messageId, row);
}

void ReactionPicker::showReactionsDialog(qint64 messageId) {
    const qint64 chatId = currentChatId();
    // Does nothing with no open chat, for an id below 1, or while messages are being selected.
    if (chatId == 0 || messageId < 1 || selectionMode()) return;
    m_context.appendUiFileLog(QStringLiteral("showReactionsDialog chat_id=%1 msg_id=%2\n").arg(chatId).arg(messageId));
    // Any earlier dialog is dropped first, so only one dialog is tracked at a time.
    dropDialog(reactionsDialog);

    bool known = false;
    bool allowsAll = false;
    QStringList emojis = chatAvailableReactionEmojis(chatId, &known, &allowsAll);
    m_context.appendUiFileLog(QStringLiteral("react: chat available known=%1 all=%2 count=%3\n")
                                  .arg(known ? 1 : 0)
                                  .arg(allowsAll ? 1 : 0)
                                  .arg(emojis.size()));
    // An empty list with known rules and no allowsAll means the chat disables reactions. An
    // unknown chat, or one that allows all, gets the defaults instead.
    if (emojis.isEmpty()) {
        if (known && !allowsAll) {
            m_context.showToast(QStringLiteral("Reactions are disabled in this chat"));
            return;
        }
        emojis = default_reaction_emojis();
    }

    auto *dialog = new SystemListDialog(this);
    reactionsDialog = dialog;
    dialog->setTitle(QStringLiteral("Reactions"));
    dialog->setDismissAutomatically(true);
    dialog->confirmButton()->setLabel(QString());
    // Each item shows the emoji's display form, its label if any, and a check mark when the user
    // already chose it. Item index i stands for emojis[i], which the finish handler relies on.
    for (const QString &emoji : emojis) {
        QString item = bb10EmojiForReactionDisplay(emoji);
        const QString label = reaction_label(emoji);
        if (!label.isEmpty()) item += QLatin1Char(' ') + label;
        if (messageHasChosenReaction(messageId, emoji)) item += QLatin1Char(' ') + kCheckMark;
        dialog->appendItem(item);
    }
    // The ids and the exact emoji list are stored on the dialog, so the finish handler reads the
    // values this dialog was shown with, not later state.
    dialog->setProperty(kChatId, chatId);
    dialog->setProperty(kMessageId, messageId);
    dialog->setProperty(kEmojis, emojis);
    // Both finished overloads are connected, and the kHandled property makes sure only the first
    // finish to arrive acts. The log records whether each connection succeeded.
    const bool typed = connect(dialog, qOverload<SystemUiResult::Type>(&SystemListDialog::finished), this,
                               &ReactionPicker::onReactionsDialogFinished);
    const bool integer = connect(dialog, qOverload<int>(&SystemListDialog::finished), this,
                                 &ReactionPicker::onReactionsDialogFinishedInt);
    m_context.appendUiFileLog(QStringLiteral("react: dialog connect finished(Type)=%1 finished(int)=%2\n")
                                  .arg(typed ? 1 : 0)
                                  .arg(integer ? 1 : 0));
    dialog->show();
}

void ReactionPicker::onReactionsDialogFinished(SystemUiResult::Type value) {
    // Both slots find the dialog through sender(); a null result is logged and ignored by the
    // common handler.
    handleReactionsDialogFinishedCommon(qobject_cast<SystemListDialog *>(sender()), static_cast<int>(value),
                                        "finished(Type)");
}

void ReactionPicker::onReactionsDialogFinishedInt(int value) {
    handleReactionsDialogFinishedCommon(qobject_cast<SystemListDialog *>(sender()), value, "finished(int)");
}

// Shared by both overloads. It forgets the dialog as the current one, ignores a second finish of
// the same dialog, then reads the stored context and the first selected index.
void ReactionPicker::handleReactionsDialogFinishedCommon(SystemListDialog *dialog, int value, const char *which) {
    const QString origin = QString::fromLatin1(which);
    if (!dialog) {
        m_context.appendUiFileLog(
            QStringLiteral("react: finished no sender which=%1 value=%2\n").arg(origin).arg(value));
        return;
    }
    if (dialog == reactionsDialog) reactionsDialog = nullptr;
    if (dialog->property(kHandled).toBool()) {
        m_context.appendUiFileLog(QStringLiteral("react: finished dup which=%1 value=%2\n").arg(origin).arg(value));
        dialog->deleteLater();
        return;
    }
    dialog->setProperty(kHandled, true);
    // deleteLater keeps the dialog alive for the property reads below; it is destroyed once
    // control returns to the event loop.
    dialog->deleteLater();

    const qint64 chatId = dialog->property(kChatId).toLongLong();
    const qint64 messageId = dialog->property(kMessageId).toLongLong();
    const QStringList emojis = dialog->property(kEmojis).toStringList();
    const QList<int> indices = dialog->selectedIndices();
    m_context.appendUiFileLog(QStringLiteral("react: finished which=%1 value=%2 chat_id=%3 msg_id=%4 "
                                             "indices_count=%5 first=%6\n")
                                  .arg(origin)
                                  .arg(value)
                                  .arg(chatId)
                                  .arg(messageId)
                                  .arg(indices.size())
                                  .arg(indices.isEmpty() ? QStringLiteral("-") : QString::number(indices.first())));
    // A cancelled dialog has no selected index and ends here, as does a dialog missing its stored
    // ids.
    if (chatId == 0 || messageId < 1 || indices.isEmpty() || emojis.isEmpty()) {
        m_context.appendUiFileLog(QStringLiteral("react: skip (missing ids/selection)\n"));
        return;
    }
    const int index = indices.first();
    // Guards the index against the stored list, since it must match the order the items were
    // appended in.
    if (index < 0 || index >= emojis.size()) {
        m_context.appendUiFileLog(
            QStringLiteral("react: skip invalid index=%1 emojis=%2\n").arg(index).arg(emojis.size()));
        return;
    }
    // The dialog belongs to the chat it was shown for; a pick that ends after another chat
    // was opened would name a message the user no longer sees.
    if (chatId != currentChatId()) {
        m_context.appendUiFileLog(QStringLiteral("react: skip chat changed chat_id=%1\n").arg(chatId));
        return;
    }
    const QString emoji = emojis.at(index);
    // Checked again at send time because the emoji goes raw into the command line.
    if (!reaction_emoji_sendable(emoji)) {
        m_context.appendUiFileLog(QStringLiteral("react: skip unsendable emoji index=%1\n").arg(index));
        return;
    }
    // The current chosen state picks the mode: an already chosen emoji sends remove, otherwise
    // add. The optimistic change below applies the opposite of wasChosen.
    const bool wasChosen = messageHasChosenReaction(messageId, emoji);
    m_context.appendUiFileLog(QStringLiteral("react: pick emoji=%1 was_chosen=%2\n").arg(emoji).arg(wasChosen ? 1 : 0));
    const QString mode = wasChosen ? QStringLiteral("remove") : QStringLiteral("add");
    m_context.appendUiFileLog(QStringLiteral("react: send %1 emoji=%2\n").arg(mode, emoji));
    const SendResult sent =
        m_context.sendLine(corvid::commandLine(corvid::Command::React, {chatId, messageId, emoji, mode}));
    // Sent and Held both count as gone out; any other result drops the pick before the row
    // changes.
    if (sent != SendResult::Sent && sent != SendResult::Held) {
        // Nothing went out: the chip would show a reaction the backend never heard of.
        m_context.showToast(QStringLiteral("Reaction failed"));
        return;
    }
    PendingPick pick;
    pick.chatId = chatId;
    pick.messageId = messageId;
    pick.emoji = emoji;
    pick.mode = mode;
    // The row's list is saved before the optimistic change, so an error can put the entry back.
    // Picks are queued in the order they were sent.
    pick.before = m_history.messageRow(messageId).value(rowkey::reactions).toList();
    m_pendingPicks.append(pick);
    applyOptimisticReactionToMessage(messageId, emoji, !wasChosen);
}

void ReactionPicker::resetForChat() {
    // Answers for dropped picks then find no match and change no row.
    dropDialog(reactionsDialog);
    m_pendingPicks.clear();
}

// Matches on chat and message id, and also on mode when the event names one. An answer with no
// matching pick returns false and leaves out untouched.
bool ReactionPicker::takePendingPick(const QVariantMap &event, PendingPick *out) {
    const qint64 chatId = corvid::eventInt64(event, EventMember::ChatId);
    const qint64 messageId = corvid::eventInt64(event, EventMember::Id);
    const QString mode = corvid::eventText(event, EventMember::Mode);
    // Answers come in the order the picks were sent: the oldest matching one is this answer's.
    for (int i = 0; i < m_pendingPicks.size(); ++i) {
        const PendingPick &p = m_pendingPicks.at(i);
        if (p.chatId == chatId && p.messageId == messageId && (mode.isEmpty() || p.mode == mode)) {
            *out = m_pendingPicks.takeAt(i);
            return true;
        }
    }
    return false;
}

void ReactionPicker::handleReactionOk(const QVariantMap &event) {
    const qint64 chatId = corvid::eventInt64(event, EventMember::ChatId);
    const qint64 messageId = corvid::eventInt64(event, EventMember::Id);
    const QString mode = corvid::eventText(event, EventMember::Mode);
    m_context.appendUiFileLog(
        QStringLiteral("react: ok chat_id=%1 msg_id=%2 mode=%3\n").arg(chatId).arg(messageId).arg(mode));
    m_context.appendLog(
        QStringLiteral("[event] reaction_ok chat_id=%1 msg_id=%2 mode=%3").arg(chatId).arg(messageId).arg(mode));
    PendingPick done;
    // A success only retires the oldest matching pick, because the row already shows the
    // optimistic change.
    takePendingPick(event, &done);
}

void ReactionPicker::handleReactionError(const QVariantMap &event) {
    const qint64 chatId = corvid::eventInt64(event, EventMember::ChatId);
    const qint64 messageId = corvid::eventInt64(event, EventMember::Id);
    const QString mode = corvid::eventText(event, EventMember::Mode);
    const int code = corvid::eventInt32(event, EventMember::Code);
    const QString message = corvid::eventText(event, EventMember::Message);
    // The UI file log keeps the first 200 characters of the message, while the event log keeps it
    // whole.
    m_context.appendUiFileLog(QStringLiteral("react: error chat_id=%1 msg_id=%2 mode=%3 code=%4 msg=%5\n")
                                  .arg(chatId)
                                  .arg(messageId)
                                  .arg(mode)
                                  .arg(code)
                                  .arg(message.left(200)));
    m_context.appendLog(QStringLiteral("[event] reaction_error chat_id=%1 msg_id=%2 mode=%3 code=%4 message=%5")
                            .arg(chatId)
                            .arg(messageId)
                            .arg(mode)
                            .arg(code)
                            .arg(message));
    m_context.showToast(message.isEmpty() ? QStringLiteral("Reaction failed") : message);

    // The refused pick's chip goes back to what it was before the pick.
    PendingPick refused;
    // With no matching pick, or a pick for a chat other than the open one, nothing more happens;
    // the toast above is shown in every case.
    if (!takePendingPick(event, &refused) || refused.chatId != currentChatId()) return;
    QVariantMap row = m_history.messageRow(refused.messageId);
    if (row.isEmpty()) return;
    // Only this emoji's entry returns to its earlier state; picks of other emoji made since stay
    // as they are.
    if (restore_reaction_entry(row, refused.emoji, refused.before)) m_history.replaceMessageRow(refused.messageId, row);
}
