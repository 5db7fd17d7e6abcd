/*
 * Drives the open chat's pinned panel from backend events and taps. Every pinned event except the
 * pin results goes through forOpenChat first. A pinned message sets pinnedMessageId and the header
 * text and shows the panel; a none event resets the panel; a list begin followed by items refills
 * the model the list displays. Expanding clears the model, asks for the pinned list, and lets
 * updatePinnedPanelLayout grow the panel toward three quarters of chatScreenHeight. A tap on the
 * header or on a list entry collapses the panel and emits jumpRequested on the next event-loop
 * turn.
 */
#include "conversation/pinned/pinned_panel.h"

#include "conversation/pinned/pinned_item_provider.h"
#include "event_link/command_lines.h"
#include "event_link/event_fields.h"
#include "ui_kit/chat_row.h"
#include "ui_kit/value_maps.h"
#include "ui_kit/message_list_values.h"

#include <bb/cascades/container.h>
#include <bb/cascades/datamodel.h>
#include <bb/cascades/label.h>
#include <bb/cascades/layouts.h>
#include <bb/cascades/listview.h>

#include <QTimer>

#include <algorithm>

using namespace bb::cascades;
using corvid::EventMember;

PinnedPanel::PinnedPanel(PartContext &context, const OpenChat &openChat, const Controls &controls, QObject *parent)
    : QObject(parent),
      m_context(context),
      m_openChat(openChat),
      m_controls(controls),
      m_panel(controls.panel),
      m_label(controls.headerLabel),
      m_list(controls.list) {
    // Reuses the list's ArrayDataModel when it has one and installs a new one otherwise, so
    // m_model is always the model the list displays. With no list, m_model and m_provider stay
    // null, and the handlers that need them return early.
    if (m_list) {
        m_model = qobject_cast<ArrayDataModel *>(m_list->dataModel());
        if (!m_model) {
            m_model = new ArrayDataModel();
            m_list->setDataModel(m_model);
        }
        // The list takes the expanded panel's height below the header row.
        auto *quota = new StackLayoutProperties();
        quota->setSpaceQuota(1);
        m_list->setLayoutProperties(quota);
        m_provider = new PinnedItemProvider(m_list, controls.uiScale);
        m_list->setListItemProvider(m_provider);
        connect(m_list, &ListView::triggered, this, &PinnedPanel::onPinnedItemTriggered);
    }
}

PinnedPanel::~PinnedPanel() = default;

void PinnedPanel::registerEventHandlers() {
    // Maps each pinned or pin event to its member handler; each lambda captures this together with
    // the member pointer to call.
    const std::pair<corvid::Event, void (PinnedPanel::*)(const QVariantMap &)> handlers[] = {
        {corvid::Event::PinnedMessage, &PinnedPanel::handlePinnedMessage},
        {corvid::Event::PinnedNone, &PinnedPanel::handlePinnedNone},
        {corvid::Event::PinnedListBegin, &PinnedPanel::handlePinnedListBegin},
        {corvid::Event::PinnedListItem, &PinnedPanel::handlePinnedListItem},
        {corvid::Event::PinnedListEnd, &PinnedPanel::handlePinnedListEnd},
        {corvid::Event::PinOk, &PinnedPanel::handlePinOk},
        {corvid::Event::PinError, &PinnedPanel::handlePinError},
    };
    for (const auto &h : handlers) {
        auto member = h.second;
        m_context.registerEventHandler(h.first, [this, member](const QVariantMap &event) { (this->*member)(event); });
    }
}

// An event with a missing or zero chat id never matches, even when no chat is open and the current
// id is also 0.
bool PinnedPanel::forOpenChat(const QVariantMap &event) const {
    const qint64 chatId = corvid::eventInt64(event, EventMember::ChatId);
    return chatId != 0 && chatId == currentChatId();
}

void PinnedPanel::setHeaderText(const QString &text) {
    if (!m_label) return;
    m_label->setText(text);
}

void PinnedPanel::requestPinnedList() {
    // Sends the pinned_list command for the open chat with 100 as its second argument. The answer
    // arrives as the list begin, item and end events handled below.
    m_context.sendLine(corvid::commandLine(corvid::Command::PinnedList, {currentChatId(), 100}));
}

// Runs the layout last, so the panel returns to its base height and the list and divider hide.
void PinnedPanel::resetForChat() {
    pinnedMessageId = 0;
    pinnedExpanded = false;
    setHeaderText(QString());
    if (m_panel) m_panel->setVisible(false);
    if (m_list) m_list->setVisible(false);
    if (m_model) m_model->clear();
    updatePinnedPanelLayout();
}

void PinnedPanel::setDarkTheme(bool dark) { set_list_dark_theme(m_list, dark); }

// Collapsed, the panel is fixed at baseHeight, or at its current preferred height when baseHeight
// is 0. Expanded with a known screen height, it takes 75 percent of the screen, capped at the
// screen less 164 when the base is under that cap, and never less than the base. For H 1280: v is
// 960, cap is 1116, so the panel is 960. For H 600 and base 100: v is 450, cap is 436, so the
// panel is 436.
void PinnedPanel::updatePinnedPanelLayout() {
    if (!m_panel) return;
    const float h0 = m_controls.baseHeight;
    float base = h0 > 0 ? h0 : m_panel->preferredHeight();
    const float H = chatScreenHeight;
    if (pinnedExpanded && H > 0) {
        const float cap = static_cast<float>(static_cast<double>(H) - 112.0 - 52.0);
        float v = 0.75f * H;
        if (base < cap && v > cap) v = cap;
        // On a tiny screen the base wins. With base 100 and H 120, the cap is -44, so the cap is
        // not applied, and v 90 is below the base, so the panel stays at 100.
        if (v >= base) base = v;
    }
    m_panel->setPreferredHeight(base);
    m_panel->setMinHeight(base);
    m_panel->setMaxHeight(base);
    // The list and the divider show only while the panel is expanded.
    if (m_list) m_list->setVisible(pinnedExpanded);
    if (m_controls.divider) m_controls.divider->setVisible(pinnedExpanded);
}

void PinnedPanel::onTogglePinnedExpand(TapEvent *) {
    // Ignored when no chat is open or when the panel is hidden because no pinned message is known.
    if (currentChatId() == 0 || !m_panel || !m_panel->isVisible()) return;
    pinnedExpanded = !pinnedExpanded;
    if (pinnedExpanded) {
        // The old entries are cleared before the request, so the list starts empty until the new
        // list arrives.
        if (m_model) m_model->clear();
        requestPinnedList();
    }
    updatePinnedPanelLayout();
}

void PinnedPanel::collapseAndJump(qint64 messageId) {
    pinnedExpanded = false;
    updatePinnedPanelLayout();
    // The message list scrolls in the height the collapsed panel leaves it, which it has once
    // the page was laid out again.
    QTimer::singleShot(0, this, [this, messageId] {
        // The chat is checked again when the timer fires, so no jump is emitted if the chat was
        // closed in between.
        if (currentChatId() != 0) emit jumpRequested(messageId);
    });
}

void PinnedPanel::onPinnedHeaderTapped(TapEvent *) {
    // An id below 1 means no pinned message is known yet.
    if (currentChatId() == 0 || pinnedMessageId < 1) return;
    collapseAndJump(pinnedMessageId);
}

void PinnedPanel::onPinnedItemTriggered(const QVariantList &indexPath) {
    if (!m_model || indexPath.isEmpty()) return;
    // The entries are the maps handlePinnedListItem appended. An id below 1, or no open chat, ends
    // the tap here.
    const QVariantMap row = m_model->value(indexPath.last().toInt()).toMap();
    const qint64 id = rowInt(row, rowkey::id);
    if (id < 1 || currentChatId() == 0) return;
    collapseAndJump(id);
}

void PinnedPanel::onPinnedHeaderLayoutFrameChanged(const QRectF &frame) {
    if (!m_label || frame.width() <= 0) return;
    // The header label gets the frame less 18 padding on each side, the expand button (baseHeight
    // wide, or 57.2 when that is 0) and an 8 gap. For example, a 720 frame with baseHeight 60
    // leaves 616.
    const float button = m_controls.baseHeight > 0 ? m_controls.baseHeight : 57.2f;
    const float width = std::max(0.0f, static_cast<float>(frame.width()) - 18 - 18 - button - 8);
    if (m_label->maxWidth() == width && m_label->preferredWidth() == width) return;
    m_label->setMinWidth(0);
    m_label->setMaxWidth(width);
    m_label->setPreferredWidth(width);
    // Assigns the label's own text again, as sizePreview does, so the text is laid out anew at the
    // new width.
    m_label->setText(m_label->text());
}

void PinnedPanel::onChatScreenLayoutFrameChanged(const QRectF &frame) {
    // A zero height keeps the last known value. The layout reruns only while expanded, because the
    // collapsed height does not depend on the screen.
    if (frame.height() > 0) chatScreenHeight = static_cast<float>(frame.height());
    if (pinnedExpanded) updatePinnedPanelLayout();
}

void PinnedPanel::handlePinnedMessage(const QVariantMap &event) {
    if (!forOpenChat(event)) return;
    // The id arrives as text; text that is not a number converts to 0, which disables the header
    // tap.
    pinnedMessageId = corvid::eventText(event, EventMember::Id).toLongLong();
    const QString text = corvid::eventText(event, EventMember::Text);
    // The text passes through chat_list_preview_text; a message without text shows its content
    // type instead.
    setHeaderText(text.isEmpty() ? corvid::eventText(event, EventMember::ContentType) : chat_list_preview_text(text));
    if (m_panel) m_panel->setVisible(true);
    // While expanded, the list is requested again so that it reflects the new pinned message.
    if (pinnedExpanded) requestPinnedList();
}

void PinnedPanel::handlePinnedNone(const QVariantMap &event) {
    if (!forOpenChat(event)) return;
    resetForChat();
}

void PinnedPanel::handlePinnedListBegin(const QVariantMap &event) {
    if (!forOpenChat(event) || !m_model) return;
    // A new list replaces the old one; its items then append in arrival order.
    m_model->clear();
}

void PinnedPanel::handlePinnedListItem(const QVariantMap &event) {
    if (!forOpenChat(event) || !m_model) return;
    // The id is stored as the event's text, and onPinnedItemTriggered reads it back through
    // rowInt.
    m_model->append(QVariantMap{
        {rowkey::id, corvid::eventText(event, EventMember::Id)},
        {rowkey::contentType, corvid::eventText(event, EventMember::ContentType)},
        {rowkey::text, chat_list_preview_text(corvid::eventText(event, EventMember::Text))},
    });
}

// Nothing is left to do at the end, because each item was shown as it arrived.
void PinnedPanel::handlePinnedListEnd(const QVariantMap &) {}

// Pin results are not checked against the open chat, so the toast appears whichever chat the pin
// was for.
void PinnedPanel::handlePinOk(const QVariantMap &event) {
    m_context.appendLog(QStringLiteral("[event] pin_ok chat_id=%1 msg_id=%2")
                            .arg(corvid::eventInt64(event, EventMember::ChatId))
                            .arg(corvid::eventInt64(event, EventMember::Id)));
    m_context.showToast(QStringLiteral("Pinned"));
}

void PinnedPanel::handlePinError(const QVariantMap &event) {
    const QString message = corvid::eventText(event, EventMember::Message);
    m_context.appendLog(QStringLiteral("[event] pin_error chat_id=%1 msg_id=%2 code=%3 message=%4")
                            .arg(corvid::eventInt64(event, EventMember::ChatId))
                            .arg(corvid::eventInt64(event, EventMember::Id))
                            .arg(corvid::eventInt32(event, EventMember::Code))
                            .arg(message));
    // Shows the backend's message when there is one, and a fixed text otherwise.
    m_context.showToast(message.isEmpty() ? QStringLiteral("Pin failed") : message);
}
