// Selection mode: the bar in the header's place, the rows' "selected" key and the bar's
// reply, forward and delete buttons.
#include "conversation/actions/message_actions.h"
#include "conversation/actions/selection_bar_state.h"

#include <bb/cascades/container.h>
#include <bb/cascades/label.h>
#include <bb/cascades/listview.h>

#include <algorithm>

namespace {

// Opacity for a bar button whose action is unavailable for the current selection; kBright is full
// opacity.
constexpr float kDimmed = 0.35f;
constexpr float kBright = 1.0f;

// A null button is skipped, so a bar built without one is left alone.
void setBright(bb::cascades::Container *button, bool bright) {
    if (button) button->setOpacity(bright ? kBright : kDimmed);
}

}  // namespace

// The ids come from an unordered set; sorting gives the bar state and the dialogs a stable
// ascending order, e.g. {42, 7, 19} becomes [7, 19, 42].
QList<qint64> MessageActions::sortedSelection() const {
    QList<qint64> ids = m_selectedMessageIds.values();
    std::sort(ids.begin(), ids.end());
    return ids;
}

void MessageActions::updateSelectionCountLabel() {
    if (m_bar.countLabel) m_bar.countLabel->setText(QStringLiteral("%1 selected").arg(m_selectedMessageIds.size()));
}

// Returns at once when the mode already matches, so repeated calls neither log nor notify the host
// again. Leaving clears the rows' selected keys and every pending reply, forward and delete, so a
// late properties answer finds nothing to act on; entering notifies the host before the bar is
// shown.
void MessageActions::setSelectionMode(bool on) {
    if (selectionModeActive == on) return;
    if (!on) {
        for (qint64 id : std::as_const(m_selectedMessageIds)) {
            QVariantMap row = m_host.messageRow(id);
            // Only rows that are loaded and still marked are rewritten; an id whose row is gone is
            // skipped.
            if (row.isEmpty() || rowText(row, rowkey::selected) != QLatin1String("true")) continue;
            row.insert(rowkey::selected, QStringLiteral("false"));
            m_host.writeMessageRow(id, row);
        }
        m_selectedMessageIds.clear();
        pendingReplyMessageId = 0;
        pendingForwardIds.clear();
        pendingForwardExitSelection = false;
        pendingDeleteIds.clear();
        pendingDeleteExitSelection = false;
    } else {
        m_host.selectionModeEntered();
    }
    // Both paths end here so header visibility, count and button state follow the new mode.
    applySelectionMode(on);
}

// Applies the mode without the early return or clean-up of setSelectionMode; the long-press path
// calls it directly after notifying the host itself.
void MessageActions::applySelectionMode(bool on) {
    selectionModeActive = on;
    if (m_bar.messagesList) m_bar.messagesList->setProperty("ui_selection_mode", on);
    if (m_bar.chatHeaderBar) m_bar.chatHeaderBar->setVisible(!on);
    if (m_bar.selectionBar) m_bar.selectionBar->setVisible(on);
    updateSelectionCountLabel();
    updateSelectionHeaderActions();
    m_host.appendLog(QStringLiteral("ui: selection_mode=%1\n").arg(on ? "true" : "false"));
}

void MessageActions::toggleMessageSelection(qint64 messageId) { toggleOne(messageId); }

// Ids below 1 are ignored. Each toggle requests the message's properties as a user request so the
// bar can judge forward and delete. The set is flipped first, then the row's selected key is
// written only when the row is loaded and differs.
void MessageActions::toggleOne(qint64 messageId) {
    if (messageId < 1) return;
    requestProperties(messageId, Asked::ByUser);
    const bool nowSelected = !m_selectedMessageIds.contains(messageId);
    if (nowSelected)
        m_selectedMessageIds.insert(messageId);
    else
        m_selectedMessageIds.remove(messageId);
    QVariantMap row = m_host.messageRow(messageId);
    const QString want = nowSelected ? QStringLiteral("true") : QStringLiteral("false");
    if (!row.isEmpty() && rowText(row, rowkey::selected) != want) {
        row.insert(rowkey::selected, want);
        m_host.writeMessageRow(messageId, row);
    }
    updateSelectionCountLabel();
    updateSelectionHeaderActions();
    m_host.appendLog(QStringLiteral("ui: selection toggle message_id=%1 selected=%2 count=%3\n")
                         .arg(messageId)
                         .arg(nowSelected ? "true" : "false")
                         .arg(m_selectedMessageIds.size()));
}

// Outside the mode a long press enters it and selects the pressed message; inside it the press
// just toggles, so long-pressing a selected message unselects it.
void MessageActions::onMessageLongPressed(qint64 messageId) {
    if (messageId < 1) return;
    if (!selectionModeActive) {
        m_host.selectionModeEntered();
        applySelectionMode(true);
    }
    toggleOne(messageId);
}

// Taps toggle only while the mode is on; unselecting the last message leaves the mode, e.g.
// toggling the sole selected id empties the set and setSelectionMode(false) runs.
void MessageActions::onMessageSelectionToggleRequested(qint64 messageId) {
    if (messageId < 1 || !selectionModeActive) return;
    toggleOne(messageId);
    if (m_selectedMessageIds.isEmpty()) setSelectionMode(false);
}

// All three buttons are needed; with any missing the stored flags keep their old values. Outside
// the mode or with no chat open, active is false and the state is computed for an inactive bar.
void MessageActions::updateSelectionHeaderActions() {
    if (!m_bar.replyButton || !m_bar.deleteButton || !m_bar.forwardButton) return;
    const bool active = selectionModeActive && m_openChat.isOpen();
    const QList<qint64> ids = sortedSelection();
    // A refresh of the bar never asks again for a message the backend refused.
    if (active) ensureProperties(ids, Asked::Automatically);
    // selection_bar_state reads only cached properties; its flags are stored so the forward and
    // delete taps decide without recomputing.
    const SelectionBarState s = selection_bar_state(active, ids, [this](qint64 id) { return cachedProperties(id); });
    selectionCanForward = s.canForward;
    selectionCanDelete = s.canDelete;
    selectionPropertiesMissing = s.propertiesMissing;
    setBright(m_bar.replyButton, s.replyBright);
    setBright(m_bar.forwardButton, s.forwardBright);
    setBright(m_bar.deleteButton, s.deleteBright);
}

void MessageActions::onSelectionCancelTapped(bb::cascades::TapEvent *) {
    if (!selectionModeActive) return;
    m_host.appendLog(QStringLiteral("ui: selection cancel\n"));
    setSelectionMode(false);
}

// Reply needs exactly one selected message; none or several give a toast instead.
void MessageActions::onSelectionReplyTapped(bb::cascades::TapEvent *) {
    if (!selectionModeActive || !m_openChat.isOpen()) return;
    if (m_selectedMessageIds.isEmpty()) {
        m_host.showToast(QStringLiteral("Select a message to reply"));
        return;
    }
    if (m_selectedMessageIds.size() > 1) {
        m_host.showToast(QStringLiteral("Select a single message to reply"));
        return;
    }
    replyFromSelection(*m_selectedMessageIds.constBegin());
}

// With cached properties the answer is immediate: a refusal toasts and keeps the mode, an allowed
// reply goes to the host and leaves the mode. Without them the id becomes the pending reply, the
// properties are requested and the user is told they are loading.
void MessageActions::replyFromSelection(qint64 messageId) {
    if (messageId < 1) return;
    if (const MessageProperties *props = cachedProperties(messageId)) {
        if (!propertyFlag(*props, propkey::reply)) {
            m_host.showToast(QStringLiteral("Cannot reply to selected message"));
            return;
        }
        m_host.replyToMessage(messageId);
        setSelectionMode(false);
        return;
    }
    pendingReplyMessageId = messageId;
    requestProperties(messageId, Asked::ByUser);
    m_host.showToast(QStringLiteral("Loading message permissions\u2026"));
}

void MessageActions::onSelectionForwardTapped(bb::cascades::TapEvent *) {
    if (!selectionModeActive || !m_openChat.isOpen()) return;
    if (m_selectedMessageIds.isEmpty()) {
        m_host.showToast(QStringLiteral("Select messages to forward"));
        return;
    }
    // When some selected message still lacks properties the dialog opens anyway instead of
    // refusing.
    if (selectionCanForward || selectionPropertiesMissing)
        showForwardDialog(sortedSelection(), true);
    else
        m_host.showToast(QStringLiteral("Cannot forward selected messages"));
}

void MessageActions::onSelectionDeleteTapped(bb::cascades::TapEvent *) {
    if (!selectionModeActive || !m_openChat.isOpen()) return;
    if (m_selectedMessageIds.isEmpty()) {
        m_host.showToast(QStringLiteral("Select messages to delete"));
        return;
    }
    // Same rule as forward: missing properties do not block the delete dialog.
    if (selectionCanDelete || selectionPropertiesMissing)
        showDeleteDialog(sortedSelection(), true);
    else
        m_host.showToast(QStringLiteral("Cannot delete selected messages"));
}
