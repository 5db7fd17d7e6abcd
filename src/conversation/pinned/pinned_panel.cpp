#include "conversation/pinned/pinned_panel.h"

#include "ui_kit/chat_row.h"
#include "conversation/pinned/pinned_item_provider.h"
#include "ui_kit/value_maps.h"

#include <bb/cascades/container.h>
#include <bb/cascades/datamodel.h>
#include <bb/cascades/label.h>
#include <bb/cascades/layouts.h>
#include <bb/cascades/listview.h>

#include <QTimer>

#include <algorithm>

using namespace bb::cascades;

PinnedPanel::PinnedPanel(Host &host, const Controls &controls, QObject *parent)
    : QObject(parent),
      m_host(host),
      m_controls(controls),
      m_panel(controls.panel),
      m_label(controls.headerLabel),
      m_list(controls.list) {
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

void PinnedPanel::registerEventHandlers(PartContext &context) {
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
        context.registerEventHandler(h.first, [this, member](const QVariantMap &event) { (this->*member)(event); });
    }
}

bool PinnedPanel::forOpenChat(const QVariantMap &event) const {
    const qint64 chatId = eventInt64(event, QStringLiteral("chat_id"));
    return chatId != 0 && chatId == m_host.currentChatId();
}

void PinnedPanel::setHeaderText(const QString &text) {
    if (!m_label) return;
    m_label->setText(text);
}

void PinnedPanel::requestPinnedList() {
    m_host.sendLine(QStringLiteral("pinned_list %1 100").arg(m_host.currentChatId()));
}

void PinnedPanel::resetForChat() {
    pinnedMessageId = 0;
    pinnedExpanded = false;
    setHeaderText(QString());
    if (m_panel) m_panel->setVisible(false);
    if (m_list) m_list->setVisible(false);
    if (m_model) m_model->clear();
    updatePinnedPanelLayout();
}

void PinnedPanel::setDarkTheme(bool dark) {
    if (m_list) m_list->setProperty("ui_dark_theme", dark);
}

void PinnedPanel::updatePinnedPanelLayout() {
    if (!m_panel) return;
    const float h0 = m_controls.baseHeight;
    float base = h0 > 0 ? h0 : m_panel->preferredHeight();
    const float H = chatScreenHeight;
    if (pinnedExpanded && H > 0) {
        const float cap = static_cast<float>(static_cast<double>(H) - 112.0 - 52.0);
        float v = 0.75f * H;
        if (base < cap && v > cap) v = cap;
        if (v >= base) base = v;
    }
    m_panel->setPreferredHeight(base);
    m_panel->setMinHeight(base);
    m_panel->setMaxHeight(base);
    if (m_list) m_list->setVisible(pinnedExpanded);
    if (m_controls.divider) m_controls.divider->setVisible(pinnedExpanded);
}

void PinnedPanel::onTogglePinnedExpand(TapEvent *) {
    if (m_host.currentChatId() == 0 || !m_panel || !m_panel->isVisible()) return;
    pinnedExpanded = !pinnedExpanded;
    if (pinnedExpanded) {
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
        if (m_host.currentChatId() != 0) m_host.startJump(messageId);
    });
}

void PinnedPanel::onPinnedHeaderTapped(TapEvent *) {
    if (m_host.currentChatId() == 0 || pinnedMessageId < 1) return;
    collapseAndJump(pinnedMessageId);
}

void PinnedPanel::onPinnedItemTriggered(const QVariantList &indexPath) {
    if (!m_model || indexPath.isEmpty()) return;
    const QVariantMap row = m_model->value(indexPath.last().toInt()).toMap();
    bool ok = false;
    const qint64 id = row.value(rowkey::id).toString().toLongLong(&ok, 10);
    if (!ok || id < 1 || m_host.currentChatId() == 0) return;
    collapseAndJump(id);
}

void PinnedPanel::onPinnedHeaderLayoutFrameChanged(const QRectF &frame) {
    if (!m_label || frame.width() <= 0) return;
    const float button = m_controls.baseHeight > 0 ? m_controls.baseHeight : 57.2f;
    const float width = std::max(0.0f, static_cast<float>(frame.width()) - 18 - 18 - button - 8);
    if (m_label->maxWidth() == width && m_label->preferredWidth() == width) return;
    m_label->setMinWidth(0);
    m_label->setMaxWidth(width);
    m_label->setPreferredWidth(width);
    m_label->setText(m_label->text());
}

void PinnedPanel::onChatScreenLayoutFrameChanged(const QRectF &frame) {
    if (frame.height() > 0) chatScreenHeight = static_cast<float>(frame.height());
    if (pinnedExpanded) updatePinnedPanelLayout();
}

void PinnedPanel::handlePinnedMessage(const QVariantMap &event) {
    if (!forOpenChat(event)) return;
    pinnedMessageId = eventText(event, QStringLiteral("id")).toLongLong();
    const QString text = eventText(event, QStringLiteral("text"));
    setHeaderText(text.isEmpty() ? eventText(event, QStringLiteral("content_type")) : chat_list_preview_text(text));
    if (m_panel) m_panel->setVisible(true);
    if (pinnedExpanded) requestPinnedList();
}

void PinnedPanel::handlePinnedNone(const QVariantMap &event) {
    if (!forOpenChat(event)) return;
    resetForChat();
}

void PinnedPanel::handlePinnedListBegin(const QVariantMap &event) {
    if (!forOpenChat(event) || !m_model) return;
    m_model->clear();
}

void PinnedPanel::handlePinnedListItem(const QVariantMap &event) {
    if (!forOpenChat(event) || !m_model) return;
    m_model->append(QVariantMap{
        {rowkey::id, eventText(event, QStringLiteral("id"))},
        {rowkey::contentType, eventText(event, QStringLiteral("content_type"))},
        {rowkey::text, chat_list_preview_text(eventText(event, QStringLiteral("text")))},
    });
}

void PinnedPanel::handlePinnedListEnd(const QVariantMap &) {}

void PinnedPanel::handlePinOk(const QVariantMap &event) {
    m_host.appendLog(QStringLiteral("[event] pin_ok chat_id=%1 msg_id=%2\n")
                         .arg(eventInt64(event, QStringLiteral("chat_id")))
                         .arg(eventInt64(event, QStringLiteral("id"))));
    m_host.showToast(QStringLiteral("Pinned"));
}

void PinnedPanel::handlePinError(const QVariantMap &event) {
    const QString message = eventText(event, QStringLiteral("message"));
    m_host.appendLog(QStringLiteral("[event] pin_error chat_id=%1 msg_id=%2 code=%3 message=%4\n")
                         .arg(eventInt64(event, QStringLiteral("chat_id")))
                         .arg(eventInt64(event, QStringLiteral("id")))
                         .arg(eventInt32(event, QStringLiteral("code")))
                         .arg(message));
    m_host.showToast(message.isEmpty() ? QStringLiteral("Pin failed") : message);
}
