/*
 * Runs selection mode over the open chat's message list: a set of selected ids, the selected key
 * on each loaded row, and the bar shown in the header's place. attachBar wires the bar's tap
 * handlers; a long press enters the mode, taps toggle, and leaving clears the rows and pending
 * work. Each change refreshes the count and asks MessageActions for properties so the reply,
 * forward and delete buttons are lit or dimmed. A reply waiting for properties finishes through
 * takeAnswer or takeRefusal; forward and delete go to MessageActions' dialogs, reply goes out as a
 * signal.
 */
#include "conversation/actions/message_selection.h"

#include "conversation/actions/forward_delete_dialogs.h"
#include "conversation/actions/selection_bar_state.h"
#include "conversation/history/message_history.h"
#include "ui_kit/message_list_values.h"

#include <bb/cascades/container.h>
#include <bb/cascades/gestures.h>
#include <bb/cascades/label.h>
#include <bb/cascades/listview.h>

#include <algorithm>

using bb::cascades::TapHandler;

namespace {

// Opacity for a bar button whose action is unavailable for the current selection.
constexpr float kDimmed = 0.35f;
constexpr float kBright = 1.0f;

void setBright(bb::cascades::Container *button, bool bright) {
    if (button) button->setOpacity(bright ? kBright : kDimmed);
}

// The bar's icon buttons each hold one tap handler.
TapHandler *tapOf(bb::cascades::Container *button) {
    // Only a direct child handler is found; a null button yields null, so its connect is skipped.
    return button ? button->findChild<TapHandler *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// A name already set on the control is kept; only unnamed ones get the fixed name.
void nameIfUnnamed(QObject *object, const char *name) {
    if (object && object->objectName().isEmpty()) object->setObjectName(QLatin1String(name));
}

}  // namespace

MessageSelection::MessageSelection(PartContext &context, const OpenChat &openChat, MessageHistory &history,
                                   MessageActions &actions)
    : QObject(nullptr), m_context(context), m_openChat(openChat), m_history(history), m_actions(actions) {}

// Stores the controls, names them and connects each tap handler, then brings the count and buttons
// up to date for the current state.
void MessageSelection::attachBar(const MessageActions::SelectionBarControls &controls) {
    m_bar = controls;
    if (m_bar.cancelTap) {
        // The named object is the control that holds the cancel tap handler.
        nameIfUnnamed(m_bar.cancelTap->parent(), "selection_cancel");
        connect(m_bar.cancelTap, &TapHandler::tapped, this, &MessageSelection::onCancelTapped);
    }
    nameIfUnnamed(m_bar.countLabel.data(), "selection_count");
    nameIfUnnamed(m_bar.replyButton.data(), "selection_reply");
    nameIfUnnamed(m_bar.deleteButton.data(), "selection_delete");
    nameIfUnnamed(m_bar.forwardButton.data(), "selection_forward");
    if (TapHandler *tap = tapOf(m_bar.replyButton))
        connect(tap, &TapHandler::tapped, this, &MessageSelection::onReplyTapped);
    if (TapHandler *tap = tapOf(m_bar.deleteButton))
        connect(tap, &TapHandler::tapped, this, &MessageSelection::onDeleteTapped);
    if (TapHandler *tap = tapOf(m_bar.forwardButton))
        connect(tap, &TapHandler::tapped, this, &MessageSelection::onForwardTapped);
    updateCountLabel();
    updateHeaderActions();
}

QList<qint64> MessageSelection::sortedSelection() const {
    QList<qint64> ids = m_selected.values();
    std::sort(ids.begin(), ids.end());
    return ids;
}

void MessageSelection::updateCountLabel() {
    if (m_bar.countLabel) m_bar.countLabel->setText(QStringLiteral("%1 selected").arg(m_selected.size()));
}

// Returns at once when the mode already matches. Leaving unmarks loaded rows, empties the set,
// drops the pending reply and clears the dialogs' pending work, so late answers find nothing to
// act on.
void MessageSelection::setSelectionMode(bool on) {
    if (m_active == on) return;
    if (!on) {
        for (qint64 id : std::as_const(m_selected)) {
            QVariantMap row = m_history.messageRow(id);
            if (row.isEmpty() || rowText(row, rowkey::selected) != QLatin1String("true")) continue;
            row.insert(rowkey::selected, QStringLiteral("false"));
            m_history.replaceMessageRow(id, row);
        }
        m_selected.clear();
        m_pendingReply = 0;
        m_actions.dialogs().clearPending();
    } else {
        emit entered();
    }
    apply(on);
}

// Applies the mode without the clean-up of setSelectionMode; onLongPressed calls it directly after
// emitting entered itself.
void MessageSelection::apply(bool on) {
    m_active = on;
    set_list_selection_mode(m_bar.messagesList, on);
    if (m_bar.chatHeaderBar) m_bar.chatHeaderBar->setVisible(!on);
    if (m_bar.selectionBar) m_bar.selectionBar->setVisible(on);
    updateCountLabel();
    updateHeaderActions();
    m_context.appendLog(QStringLiteral("ui: selection_mode=%1").arg(on ? "true" : "false"));
}

void MessageSelection::toggle(qint64 messageId) { toggleOne(messageId); }

// Ids below 1 are ignored. Properties are requested on every toggle; the row is rewritten only
// when loaded and its selected key differs.
void MessageSelection::toggleOne(qint64 messageId) {
    if (messageId < 1) return;
    m_actions.requestProperties(messageId, MessageActions::Asked::ByUser);
    const bool nowSelected = !m_selected.contains(messageId);
    if (nowSelected)
        m_selected.insert(messageId);
    else
        m_selected.remove(messageId);
    QVariantMap row = m_history.messageRow(messageId);
    const QString want = nowSelected ? QStringLiteral("true") : QStringLiteral("false");
    if (!row.isEmpty() && rowText(row, rowkey::selected) != want) {
        row.insert(rowkey::selected, want);
        m_history.replaceMessageRow(messageId, row);
    }
    updateCountLabel();
    updateHeaderActions();
    m_context.appendLog(QStringLiteral("ui: selection toggle message_id=%1 selected=%2 count=%3")
                            .arg(messageId)
                            .arg(nowSelected ? "true" : "false")
                            .arg(m_selected.size()));
}

// Outside the mode a long press enters it and selects the message; inside it, it just toggles.
void MessageSelection::onLongPressed(qint64 messageId) {
    if (messageId < 1) return;
    if (!m_active) {
        emit entered();
        apply(true);
    }
    toggleOne(messageId);
}

// Unselecting the last message leaves the mode.
void MessageSelection::onToggleRequested(qint64 messageId) {
    if (messageId < 1 || !m_active) return;
    toggleOne(messageId);
    if (m_selected.isEmpty()) setSelectionMode(false);
}

// Drops ids whose rows left the history. Example: selected {5, 9}, removed {9, 12}: the selection
// becomes {5} and the bar refreshes; had it become empty while active, the mode would end.
void MessageSelection::messageRowsRemoved(const QSet<qint64> &ids) {
    bool changed = false;
    // The remove is evaluated first so it runs for every id even after changed is true.
    for (qint64 id : ids) changed = m_selected.remove(id) || changed;
    if (!changed) return;
    updateCountLabel();
    if (m_active && m_selected.isEmpty())
        setSelectionMode(false);
    else
        updateHeaderActions();
}

// All three buttons are needed, else the stored flags keep their old values. Refreshes never
// re-ask for a message already refused.
void MessageSelection::updateHeaderActions() {
    if (!m_bar.replyButton || !m_bar.deleteButton || !m_bar.forwardButton) return;
    const bool active = m_active && m_openChat.isOpen();
    const QList<qint64> ids = sortedSelection();
    // A refresh of the bar never asks again for a message the backend refused.
    if (active) m_actions.ensureProperties(ids, MessageActions::Asked::Automatically);
    const SelectionBarState s =
        selection_bar_state(active, ids, [this](qint64 id) { return m_actions.cachedProperties(id); });
    m_canForward = s.canForward;
    m_canDelete = s.canDelete;
    m_propertiesMissing = s.propertiesMissing;
    setBright(m_bar.replyButton, s.replyBright);
    setBright(m_bar.forwardButton, s.forwardBright);
    setBright(m_bar.deleteButton, s.deleteBright);
}

void MessageSelection::onCancelTapped(bb::cascades::TapEvent *) {
    if (!m_active) return;
    m_context.appendLog(QStringLiteral("ui: selection cancel"));
    setSelectionMode(false);
}

void MessageSelection::onReplyTapped(bb::cascades::TapEvent *) {
    if (!m_active || !m_openChat.isOpen()) return;
    if (m_selected.isEmpty()) {
        m_context.showToast(QStringLiteral("Select a message to reply"));
        return;
    }
    if (m_selected.size() > 1) {
        m_context.showToast(QStringLiteral("Select a single message to reply"));
        return;
    }
    replyFromSelection(*m_selected.constBegin());
}

// Cached properties decide at once; otherwise the id waits as the pending reply until takeAnswer
// or takeRefusal.
void MessageSelection::replyFromSelection(qint64 messageId) {
    if (messageId < 1) return;
    if (const MessageProperties *props = m_actions.cachedProperties(messageId)) {
        if (!propertyFlag(*props, propkey::reply)) {
            m_context.showToast(QStringLiteral("Cannot reply to selected message"));
            return;
        }
        emit replyRequested(messageId);
        setSelectionMode(false);
        return;
    }
    m_pendingReply = messageId;
    m_actions.requestProperties(messageId, MessageActions::Asked::ByUser);
    m_context.showToast(QStringLiteral("Loading message permissions\u2026"));
}

// A matching id always ends the wait, but the reply happens only if the mode is on and this
// message is still the sole selection; otherwise the answer is dropped with no toast.
bool MessageSelection::takeAnswer(qint64 messageId) {
    if (m_pendingReply != messageId) return false;
    m_pendingReply = 0;
    if (m_active && m_selected.size() == 1 && m_selected.contains(messageId)) {
        if (propertyFlag(m_actions.messagePropertiesForId(messageId), propkey::reply)) {
            emit replyRequested(messageId);
            setSelectionMode(false);
        } else {
            m_context.showToast(QStringLiteral("Cannot reply to selected message"));
        }
    }
    return true;
}

// A refusal ends the wait with a toast and leaves selection mode on.
bool MessageSelection::takeRefusal(qint64 messageId) {
    if (m_pendingReply != messageId) return false;
    m_pendingReply = 0;
    m_context.showToast(QStringLiteral("Cannot reply to selected message"));
    return true;
}

void MessageSelection::onForwardTapped(bb::cascades::TapEvent *) {
    if (!m_active || !m_openChat.isOpen()) return;
    if (m_selected.isEmpty()) {
        m_context.showToast(QStringLiteral("Select messages to forward"));
        return;
    }
    // Missing properties for some selected message do not block the forward dialog.
    if (m_canForward || m_propertiesMissing)
        m_actions.showForwardDialog(sortedSelection(), true);
    else
        m_context.showToast(QStringLiteral("Cannot forward selected messages"));
}

void MessageSelection::onDeleteTapped(bb::cascades::TapEvent *) {
    if (!m_active || !m_openChat.isOpen()) return;
    if (m_selected.isEmpty()) {
        m_context.showToast(QStringLiteral("Select messages to delete"));
        return;
    }
    // Same rule as forward: missing properties still let the delete dialog open.
    if (m_canDelete || m_propertiesMissing)
        m_actions.showDeleteDialog(sortedSelection(), true);
    else
        m_context.showToast(QStringLiteral("Cannot delete selected messages"));
}
