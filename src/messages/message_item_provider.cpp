/*
 * createItem builds each row's tree once and wires its picture failure, frame and touch signals to
 * the media binder, sizer and touch handler. updateItem turns the row map and the list's state
 * into a MessageBindContext and runs the binders in a fixed order, with wrapping last. The touch
 * handler, sizer and media binder are QObjects created with the provider as their parent, and the
 * three other binders are held in unique_ptrs.
 */
#include "messages/message_item_provider.h"

#include <bb/cascades/layouts.h>

#include "ui_kit/format_text.h"
#include "messages/message_attachment_binder.h"
#include "messages/message_bind_context.h"
#include "messages/message_control_factory.h"
#include "messages/message_frame_binder.h"
#include "messages/message_item_tree.h"
#include "messages/message_media_binder.h"
#include "messages/message_row_sizer.h"
#include "messages/message_text_binder.h"
#include "ui_kit/value_maps.h"
#include "ui_kit/message_row_values.h"

using namespace bb::cascades;

MessageItemProvider::MessageItemProvider(ListView *list, float uiScale, bool bubblesEnabled)
    : ListItemProvider(list),
      m_listView(list),
      m_bubblesEnabled(bubblesEnabled),
      m_uiScale(uiScale),
      m_touch(new MessageTouchHandler(this)),
      m_sizer(new MessageRowSizer(uiScale, bubblesEnabled, this)),
      m_media(new MessageMediaBinder(this)),
      m_frame(std::make_unique<MessageFrameBinder>(bubblesEnabled)),
      m_text(std::make_unique<MessageTextBinder>(bubblesEnabled)),
      m_attachments(std::make_unique<MessageAttachmentBinder>(bubblesEnabled)) {
    // Without a list, the sizer learns the list frame only through
    // onMessageListLayoutFrameChanged.
    if (list) {
        auto *handler = new LayoutUpdateHandler(list, list);
        connect(handler, &LayoutUpdateHandler::layoutFrameChanged, m_sizer, &MessageRowSizer::onListFrameChanged);
    }
    connect(m_media, &MessageMediaBinder::downloadRequested, this, &MessageItemProvider::downloadRequested);
}

MessageItemProvider::~MessageItemProvider() = default;

const char *MessageItemProvider::widthPropertyName() { return MessageRowSizer::widthPropertyName(); }

float MessageItemProvider::listWidth() const { return m_sizer->listWidth(); }

float MessageItemProvider::listHeight() const { return m_sizer->listHeight(); }

void MessageItemProvider::applyMessageWrap(VisualNode *item) { m_sizer->applyWrap(item); }

void MessageItemProvider::onMessageListLayoutFrameChanged(const QRectF &frame) { m_sizer->onListFrameChanged(frame); }

void MessageItemProvider::onLongPressTimeout() { m_touch->onLongPressTimeout(); }

void MessageItemProvider::onMessageLinkActivated(const QString &link) { m_touch->onMessageLinkActivated(link); }

ListView *MessageItemProvider::resolveListView() {
    // m_listView is a QPointer, so it becomes null if the list is destroyed, and the parent is
    // then looked up again.
    if (!m_listView) m_listView = qobject_cast<ListView *>(parent());
    return m_listView;
}

bool MessageItemProvider::selectionMode() {
    ListView *list = resolveListView();
    return list && prop_bool(list, listvalue::kSelectionMode, false);
}

void MessageItemProvider::forgetChatState() {
    m_media->forgetRequests();
    m_videoNoteBoxes.clear();
}

Container *MessageItemProvider::videoNoteBox(qint64 messageId) {
    const auto entry = m_videoNoteBoxes.find(messageId);
    if (entry == m_videoNoteBoxes.end()) return nullptr;
    // The QPointer went null when its box was destroyed; the stale entry is erased so the hash
    // does not fill with dead ids.
    if (!entry.value()) {
        m_videoNoteBoxes.erase(entry);
        return nullptr;
    }
    return entry.value();
}

VisualNode *MessageItemProvider::createItem(ListView *, const QString &) {
    auto *item = new MessageListItem();
    item->setHighlightAppearance(HighlightAppearance::Default);
    item->setDividerVisible(false);
    // A factory is made for each item with metrics at the provider's current scale.
    const MessageControlFactory factory(message_metrics(m_uiScale), m_touch, m_sizer);
    MessageItemTree(factory, m_bubblesEnabled).build(item);
    // Only a tree that holds a media picture gets the failure hook.
    if (ImageView *picture = item->controls.mediaImg)
        connect(picture, &ImageView::imageSourceFailed, m_media, &MessageMediaBinder::onPictureFailed);

    auto *handler = new LayoutUpdateHandler(item, item);
    connect(handler, &LayoutUpdateHandler::layoutFrameChanged, m_sizer, &MessageRowSizer::onItemFrameChanged);
    // Follow the whole touch, wherever in the row it went down.
    auto *behavior = new TouchBehavior(item);
    behavior->addTouchReaction(
        new TouchReaction(TouchType::Down, PropagationPhase::AtTarget, TouchResponse::StartTracking, behavior));
    behavior->addTouchReaction(
        new TouchReaction(TouchType::Down, PropagationPhase::Bubbling, TouchResponse::StartTracking, behavior));
    item->addTouchBehavior(behavior);
    connect(item, &VisualNode::touch, m_touch, &MessageTouchHandler::onMessageItemTouch);
    return item;
}

void MessageItemProvider::updateItem(ListView *list, VisualNode *item, const QString &, const QVariantList &,
                                     const QVariant &data) {
    if (!item) return;
    MessageBindContext b;
    b.row = data.toMap();
    b.v = derive_message_row(b.row);
    if (!list) list = resolveListView();
    b.list = read_message_list_state(list);
    b.dark = b.list.dark;
    b.m = message_metrics(m_uiScale);
    const qint64 date = rowInt(b.row, rowkey::date);
    // A missing date (0) leaves the time text empty rather than formatting epoch zero.
    b.timeText = date != 0 ? format_message_time(date) : QString();
    set_row_message_id(item, b.v.id);

    const MessageItemControls controls = message_item_controls(item);
    m_frame->bind(controls, b);
    m_frame->bindReactions(controls, b);
    // The media binder also records each video-message box in m_videoNoteBoxes for videoNoteBox.
    m_media->bind(controls, b, m_videoNoteBoxes);
    // The gap between media and text shows only when a row has both.
    if (controls.mediaGap) controls.mediaGap->setVisible(b.v.mediaBox && !b.v.text.isEmpty());
    m_attachments->bindVoiceRow(controls, b);
    m_attachments->bindFileRow(controls, b);
    m_text->bindTexts(controls, b);
    m_text->bindStatus(controls, b);
    // Wrapping runs last, so the sizer sees the texts and visibility every binder has just set.
    applyMessageWrap(item);
}
