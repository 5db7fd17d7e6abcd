/*
 * Shows the per-message action menu as a single-choice system list dialog and runs the action
 * picked in it. When the message's properties are already cached the menu opens at once; otherwise
 * the id is recorded as pending, the properties are requested and a single-shot timer starts.
 * Whichever comes first (takeAnswer, takeRefusal or the timeout) clears the wait and opens either
 * the properties menu or the row-only heuristic one. Each dialog carries its message id, chat id
 * and action list as dynamic properties, so onDialogFinished needs no other state, and only the
 * latest dialog is kept.
 */
#include "conversation/actions/message_menu.h"

#include "conversation/actions/finished_dialog.h"
#include "conversation/actions/message_menu_entries.h"
#include "conversation/history/message_history.h"
#include "event_link/command_lines.h"
#include "ui_kit/dialog_drop.h"
#include "ui_kit/info_tables.h"
#include "ui_kit/value_maps.h"

#include <bb/system/Clipboard>
#include <bb/system/SystemListDialog.h>

#include <QVariantList>

using bb::system::ListSelectionMode;
using bb::system::SystemListDialog;
using bb::system::SystemUiResult;

namespace {

// Dynamic property names stored on the dialog so the finished handler can read back exactly what
// was shown.
const char *const kMenuMessageId = "menu_message_id";
const char *const kMenuActions = "menu_actions";
const char *const kMenuChatId = "menu_chat_id";

}  // namespace

// The QObject has no parent, so its lifetime rests with whoever holds it.
MessageMenu::MessageMenu(PartContext &context, const OpenChat &openChat, MessageHistory &history,
                         MessageActions &actions)
    : QObject(nullptr), m_context(context), m_openChat(openChat), m_history(history), m_actions(actions) {
    // One wait at a time: starting the single-shot timer again for a newer pending message
    // restarts the countdown.
    m_pendingTimer.setSingleShot(true);
    m_pendingTimer.setInterval(MessageActions::kPendingMenuTimeoutMs);
    connect(&m_pendingTimer, &QTimer::timeout, this, &MessageMenu::onPendingMenuTimeout);
}

// The QPointer reads null once the dialog is gone, and deleting null does nothing.
MessageMenu::~MessageMenu() { delete m_dialog.data(); }

void MessageMenu::clearPending() {
    m_pendingMessageId = 0;
    m_pendingTimer.stop();
}

// Only an answer for the message being waited on opens a menu; any other id returns false so the
// caller can route it elsewhere. By then the properties are cached, so showMessageMenu opens the
// full menu.
bool MessageMenu::takeAnswer(qint64 messageId) {
    if (m_pendingMessageId != messageId) return false;
    clearPending();
    showMessageMenu(messageId);
    return true;
}

// A refusal falls back to the heuristic menu built from the row alone.
bool MessageMenu::takeRefusal(qint64 messageId) {
    if (m_pendingMessageId != messageId) return false;
    clearPending();
    showMessageMenuHeuristic(messageId);
    return true;
}

// Does nothing in selection mode or with no chat open. A second call for another uncached message
// replaces the pending id and restarts the timer, so only the latest request's menu appears.
void MessageMenu::showMessageMenu(qint64 messageId) {
    if (messageId < 1 || m_actions.selectionMode() || !m_openChat.isOpen()) return;
    if (!m_actions.messagePropertiesCache().contains(messageId)) {
        m_pendingMessageId = messageId;
        m_actions.requestProperties(messageId, MessageActions::Asked::ByUser);
        m_pendingTimer.start();
        return;
    }
    clearPending();
    openMenu(messageId, false);
}

void MessageMenu::showMessageMenuHeuristic(qint64 messageId) {
    if (messageId < 1 || !m_openChat.isOpen() || m_actions.selectionMode()) return;
    openMenu(messageId, true);
}

void MessageMenu::onPendingMenuTimeout() {
    m_pendingTimer.stop();
    // The backend is silent or slow: the menu from the row alone rather than none. A late
    // answer is still cached.
    const qint64 id = m_pendingMessageId;
    // Zero means an answer or refusal already cleared the wait.
    if (id < 1) return;
    m_pendingMessageId = 0;
    m_context.appendLog(QStringLiteral("ui: message menu without properties id=%1").arg(id));
    showMessageMenuHeuristic(id);
}

// Example: an entry holding an empty available_reactions list and no available_reactions_all gives
// false; a chat with neither key gives true.
bool MessageMenu::reactionsOpenInCurrentChat() const {
    const QVariantMap info = m_context.infoTables().chatInfo(m_openChat.currentChatId);
    const QString list = QStringLiteral("available_reactions");
    const QString all = QStringLiteral("available_reactions_all");
    if (!info.contains(list) && !info.contains(all)) return true;
    if (info.value(all).toBool()) return true;
    return !info.value(list).toList().isEmpty();
}

// Any dialog still shown is dropped first, so m_dialog always points at the newest menu. Texts and
// action keys are appended in the same order, so a picked index maps straight to its action.
void MessageMenu::openMenu(qint64 messageId, bool heuristic) {
    dropDialog(m_dialog);
    const MenuRowValues row = menu_row_values(m_history.messageRow(messageId));
    const bool reactionsOpen = reactionsOpenInCurrentChat();
    const QList<MenuEntry> entries =
        heuristic ? heuristic_menu_entries(row, reactionsOpen)
                  : properties_menu_entries(m_actions.messagePropertiesForId(messageId), row, reactionsOpen);
    auto *menu = new SystemListDialog(this);
    m_dialog = menu;
    menu->setTitle(QStringLiteral("Message"));
    menu->setSelectionMode(ListSelectionMode::Single);
    menu->setDismissAutomatically(true);
    menu->confirmButton()->setLabel(QString());
    QStringList actions;
    for (const MenuEntry &entry : entries) {
        menu->appendItem(entry.text);
        actions << entry.action;
    }
    menu->setProperty(kMenuMessageId, messageId);
    menu->setProperty(kMenuActions, actions);
    menu->setProperty(kMenuChatId, m_openChat.currentChatId);
    connect(menu, qOverload<SystemUiResult::Type>(&SystemListDialog::finished), this, &MessageMenu::onDialogFinished);
    menu->show();
}

// Returns when takeFinishedDialog yields no dialog for this sender. The range check drops a
// dismissal with no pick or an index outside the stored action list.
void MessageMenu::onDialogFinished(SystemUiResult::Type) {
    SystemListDialog *menu = takeFinishedDialog(sender(), m_dialog);
    if (!menu) return;
    const qint64 messageId = menu->property(kMenuMessageId).toLongLong();
    const qint64 chatId = menu->property(kMenuChatId).toLongLong();
    const QStringList actions = menu->property(kMenuActions).toStringList();
    const QList<int> picked = menu->selectedIndices();
    if (picked.isEmpty() || picked.first() < 0 || picked.first() >= actions.size()) return;
    // A pick for a chat that is no longer open would act on the wrong chat.
    if (!chatStillOpen(chatId)) return;
    runAction(actions.at(picked.first()), chatId, messageId);
}

// An unknown action string does nothing. Reply, reactions, save-as and edit go out as signals;
// forward and delete open the shared dialogs for this one message with false as the second
// argument; pin is sent as a command line, and Sent or Held both count as started.
void MessageMenu::runAction(const QString &action, qint64 chatId, qint64 messageId) {
    if (action == QLatin1String("reply")) {
        emit replyRequested(messageId);
    } else if (action == QLatin1String("reactions")) {
        emit reactionsRequested(messageId);
    } else if (action == QLatin1String("forward")) {
        m_actions.showForwardDialog({messageId}, false);
    } else if (action == QLatin1String("pin")) {
        const SendResult sent = m_context.sendLine(corvid::commandLine(corvid::Command::Pin, {chatId, messageId}));
        m_context.showToast(sent == SendResult::Sent || sent == SendResult::Held ? QStringLiteral("Pinning\u2026")
                                                                                 : QStringLiteral("Pin failed"));
    } else if (action == QLatin1String("save_as")) {
        emit saveAsRequested(messageId);
    } else if (action == QLatin1String("delete")) {
        m_actions.showDeleteDialog({messageId}, false);
    } else if (action == QLatin1String("edit")) {
        emit editRequested(messageId);
    } else if (action == QLatin1String("copy")) {
        copyMessageText(messageId);
    } else if (action == QLatin1String("select")) {
        // Entering first and then toggling makes this message the only selection.
        m_actions.setSelectionMode(true);
        m_actions.toggleMessageSelection(messageId);
    }
}

// Copies the caption-aware text of the loaded row; an empty text copies nothing and shows no
// toast.
void MessageMenu::copyMessageText(qint64 messageId) {
    const QString text = menu_row_values(m_history.messageRow(messageId)).text;
    if (text.isEmpty()) return;
    bb::system::Clipboard clipboard;
    clipboard.clear();
    clipboard.insert(QStringLiteral("text/plain"), text.toUtf8());
    m_context.showToast(QStringLiteral("Copied"));
}
