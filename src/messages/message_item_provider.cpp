#include "messages/message_item_provider.h"

#include <QTimer>

#include <bb/cascades/layouts.h>

#include "ui_kit/format_text.h"
#include "messages/message_bind_context.h"
#include "ui_kit/value_maps.h"

using namespace bb::cascades;

MessageItemProvider::MessageItemProvider(ListView *list, float uiScale, bool bubblesEnabled)
    : ListItemProvider(list), m_listView(list), m_bubblesEnabled(bubblesEnabled), m_uiScale(uiScale) {
    m_monotonic.start();
    // Never 0, so that "suppressed until" values are always positive.
    m_clock = [this] { return m_monotonic.elapsed() + 1; };
    if (list) {
        auto *handler = new LayoutUpdateHandler(list, list);
        connect(handler, &LayoutUpdateHandler::layoutFrameChanged, this,
                &MessageItemProvider::onMessageListLayoutFrameChanged);
    }
    m_longPressTimer = new QTimer(this);
    m_longPressTimer->setSingleShot(true);
    connect(m_longPressTimer, &QTimer::timeout, this, &MessageItemProvider::onLongPressTimeout);
}

MessageItemProvider::~MessageItemProvider() = default;

ListView *MessageItemProvider::resolveListView() {
    if (!m_listView) m_listView = qobject_cast<ListView *>(parent());
    return m_listView;
}

bool MessageItemProvider::selectionMode() {
    ListView *list = resolveListView();
    return list && prop_bool(list, "ui_selection_mode", false);
}

void MessageItemProvider::forgetChatState() {
    requestedFileIds.clear();
    videoNoteBoxes.clear();
}

void MessageItemProvider::requestFileOnce(qint64 fileId) {
    if (fileId < 1 || requestedFileIds.contains(fileId)) return;
    requestedFileIds.insert(fileId);
    emit downloadRequested(fileId);
}

VisualNode *MessageItemProvider::createItem(ListView *, const QString &) {
    auto *item = new MessageListItem();
    item->setHighlightAppearance(HighlightAppearance::Default);
    item->setDividerVisible(false);
    buildTree(item);

    auto *handler = new LayoutUpdateHandler(item, item);
    connect(handler, &LayoutUpdateHandler::layoutFrameChanged, this,
            &MessageItemProvider::onMessageItemLayoutFrameChanged);
    // Follow the whole touch, wherever in the row it went down.
    auto *behavior = new TouchBehavior(item);
    behavior->addTouchReaction(
        new TouchReaction(TouchType::Down, PropagationPhase::AtTarget, TouchResponse::StartTracking, behavior));
    behavior->addTouchReaction(
        new TouchReaction(TouchType::Down, PropagationPhase::Bubbling, TouchResponse::StartTracking, behavior));
    item->addTouchBehavior(behavior);
    connect(item, &VisualNode::touch, this, &MessageItemProvider::onMessageItemTouch);
    return item;
}

void MessageItemProvider::updateItem(ListView *list, VisualNode *item, const QString &, const QVariantList &,
                                     const QVariant &data) {
    if (!item) return;
    BindContext b;
    b.item = item;
    b.row = data.toMap();
    b.v = derive_message_row(b.row);
    if (!list) list = resolveListView();
    b.list = read_message_list_state(list);
    b.dark = b.list.dark;
    b.m = message_metrics(m_uiScale);
    const qint64 date = rowInt(b.row, rowkey::date);
    b.timeText = date != 0 ? format_message_time(date) : QString();
    item->setProperty("message_id", b.v.id);

    const MessageItemControls controls = message_item_controls(item);
    bindFrame(controls, b);
    bindReactions(controls, b);
    bindMediaBox(controls, b);
    if (controls.mediaGap) controls.mediaGap->setVisible(b.v.mediaBox && !b.v.text.isEmpty());
    bindVoiceRow(controls, b);
    bindFileRow(controls, b);
    bindTexts(controls, b);
    bindStatus(controls, b);
    applyMessageWrap(item);
}
