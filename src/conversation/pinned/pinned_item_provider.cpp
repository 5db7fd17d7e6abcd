/*
 * Builds and refreshes the rows of the pinned messages list. createItem lays each row out once: a
 * fixed-height padded row holding a two-line preview label, and a one-pixel separator under it,
 * plus a layout handler on the item. updateItem fills the preview and the separator from the row's
 * data and from the list's dark-theme property. The preview's width follows the list: the list's
 * handler records listWidth, each item's handler stores the item's own width under widthProperty,
 * and sizePreview sets the label to that width less the side padding whenever either one arrives.
 */
#include "conversation/pinned/pinned_item_provider.h"
#include "ui_kit/layout_helpers.h"
#include "ui_kit/message_list_values.h"

#include <bb/cascades/color.h>
#include <bb/cascades/container.h>
#include <bb/cascades/datamodel.h>
#include <bb/cascades/gestures.h>
#include <bb/cascades/label.h>
#include <bb/cascades/layouts.h>

#include <algorithm>

using namespace bb::cascades;

namespace {

// Light grey on the dark panel; on the light theme's pale yellow that grey is hard to read,
// so the light theme takes the dark grey of its other muted texts.
constexpr unsigned kPreviewDark = 0xFFB0B0B0u;
constexpr unsigned kPreviewLight = 0xFF444444u;
constexpr unsigned kSeparatorDark = 0x4DFFFFFFu;
constexpr unsigned kSeparatorLight = 0x33000000u;

// Bounds v to lo..hi; because max is applied first, a lo above hi always yields hi.
float clampf(float v, float lo, float hi) { return std::min(hi, std::max(lo, v)); }

// Setting the preferred, minimum and maximum height to the same value pins the control, so the
// layout can neither grow nor shrink it.
void fix_height(Control *c, float h) {
    c->setPreferredHeight(h);
    c->setMinHeight(h);
    c->setMaxHeight(h);
}

// Finds the label by the object name createItem gives it; returns null for a null item or for an
// item without that child.
Label *previewOf(VisualNode *item) { return item ? item->findChild<Label *>(QStringLiteral("preview")) : nullptr; }

}  // namespace

// Watching the list's own frame gives listWidth independently of any item's frame. With a null
// list there is no handler, listWidth stays 0, and items fall back to their own stored width.
PinnedItemProvider::PinnedItemProvider(ListView *list, float uiScale) : ListItemProvider(list), m_s(uiScale) {
    if (list) {
        m_listLayout = new LayoutUpdateHandler(list, list);
        connect(m_listLayout, &LayoutUpdateHandler::layoutFrameChanged, this,
                &PinnedItemProvider::onPinnedListLayoutFrameChanged);
    }
}

VisualNode *PinnedItemProvider::createItem(ListView *list, const QString &) {
    // Sizes scale with uiScale clamped to 0.35..1.15, and the font scales with it clamped to
    // 0.35..1.0. For example, a scale of 1.1 gives a row height of 140.8 but keeps the text at 90
    // percent.
    const float s = clampf(m_s, 0.35f, 1.15f);
    const float fs = clampf(m_s, 0.35f, 1.0f);
    auto *item = new CustomListItem();
    item->setDividerVisible(false);
    auto *root = new Container();
    root->setLayout(stack_layout(LayoutOrientation::TopToBottom));
    root->setHorizontalAlignment(HorizontalAlignment::Fill);

    auto *row = new Container(root);
    row->setLayout(stack_layout(LayoutOrientation::LeftToRight));
    row->setHorizontalAlignment(HorizontalAlignment::Fill);
    // At scale 1 the row is 128 high; the 10 top and 10 bottom padding leave 108 for the label's
    // fixed height. Clipping keeps taller text inside the row.
    fix_height(row, 128 * s);
    row->setTopPadding(10 * s);
    row->setBottomPadding(10 * s);
    row->setLeftPadding(18 * s);
    row->setRightPadding(18 * s);
    row->setClipContentToBounds(true);
    auto *preview = new Label(row);
    preview->setObjectName(QStringLiteral("preview"));
    preview->setTextFormat(TextFormat::Plain);  // pinned texts are outside text
    auto *quota = new StackLayoutProperties();
    quota->setSpaceQuota(1);
    preview->setLayoutProperties(quota);
    preview->setHorizontalAlignment(HorizontalAlignment::Fill);
    // A minimum width of 0 lets the label shrink below its text's width, so the space quota and
    // later sizePreview decide how wide it is.
    preview->setMinWidth(0);
    fix_height(preview, 108 * s);
    preview->textStyle()->setFontSize(FontSize::PercentageValue);
    preview->textStyle()->setFontSizeValue(90 * fs);
    preview->setMultiline(true);
    preview->setMaxLineCount(2);

    // The separator is named so that updateItem can find it. It sits under the row, inset by the
    // same scaled side padding.
    auto *sep = new Container(root);
    sep->setObjectName(QStringLiteral("sep"));
    sep->setHorizontalAlignment(HorizontalAlignment::Fill);
    fix_height(sep, 1);
    sep->setLeftMargin(18 * s);
    sep->setRightMargin(18 * s);
    // These colours reflect the theme when the item is created; updateItem sets both again on
    // every refresh, so a reused item follows a later theme change.
    const bool dark = list && list->property(listvalue::kDarkTheme).toBool();
    sep->setBackground(Color::fromARGB(dark ? kSeparatorDark : kSeparatorLight));
    preview->textStyle()->setColor(Color::fromARGB(dark ? kPreviewDark : kPreviewLight));

    item->setContent(root);
    // Each item gets its own handler, parented to the item, so the slot can recover the item from
    // the handler's target.
    auto *layout = new LayoutUpdateHandler(item, item);
    connect(layout, &LayoutUpdateHandler::layoutFrameChanged, this,
            &PinnedItemProvider::onPinnedItemLayoutFrameChanged);
    return item;
}

void PinnedItemProvider::updateItem(ListView *list, VisualNode *item, const QString &, const QVariantList &indexPath,
                                    const QVariant &data) {
    // The row data is a map with text and content_type; when text is empty, the preview shows the
    // content type instead.
    const QVariantMap row = data.toMap();
    const QString text = row.value(QStringLiteral("text")).toString();
    const bool dark = list && list->property(listvalue::kDarkTheme).toBool();
    if (Label *preview = previewOf(item)) {
        preview->setText(text.isEmpty() ? row.value(QStringLiteral("content_type")).toString() : text);
        preview->textStyle()->setColor(Color::fromARGB(dark ? kPreviewDark : kPreviewLight));
    }
    // The separator hides only under the model's last row. For indexPath [4] in a five-row
    // ArrayDataModel, 4 == 5 - 1, so it hides. With an empty path or no ArrayDataModel it stays
    // visible.
    if (auto *sep = item->findChild<Container *>(QStringLiteral("sep"))) {
        bool visible = true;
        auto *model = list ? qobject_cast<ArrayDataModel *>(list->dataModel()) : nullptr;
        if (!indexPath.isEmpty() && model) visible = indexPath.last().toInt() != model->size() - 1;
        sep->setVisible(visible);
        sep->setBackground(Color::fromARGB(dark ? kSeparatorDark : kSeparatorLight));
    }
    // Prefers the list width, then the width this item stored from its own frame. With neither
    // (both 0) the preview stays unsized until a frame arrives.
    const float w = listWidth > 0 ? listWidth : item->property(widthProperty).toFloat();
    if (w > 0) sizePreview(item, w);
}

void PinnedItemProvider::sizePreview(VisualNode *item, float width) const {
    Label *preview = previewOf(item);
    if (!preview) return;
    // The label width is the given width less 18 scaled padding on each side. At scale 1 a 720
    // width gives 684; a width narrower than both paddings gives 0.
    const float side = 18 * clampf(m_s, 0.35f, 1.15f);
    const float labelWidth = std::max(0.0f, width - 2 * side);
    // Skips when the label already has this width, so the text is not set again on every refresh.
    if (preview->maxWidth() == labelWidth && preview->preferredWidth() == labelWidth) return;
    preview->setMinWidth(0);
    preview->setMaxWidth(labelWidth);
    preview->setPreferredWidth(labelWidth);
    // Assigns the label's own text again after the width change, so the text is laid out anew at
    // the new width.
    preview->setText(preview->text());
}

void PinnedItemProvider::onPinnedListLayoutFrameChanged(const QRectF &frame) {
    // Zero-width frames are ignored, so a width that is already known is never replaced by 0.
    if (frame.width() > 0) listWidth = static_cast<float>(frame.width());
}

void PinnedItemProvider::onPinnedItemLayoutFrameChanged(const QRectF &frame) {
    auto *handler = qobject_cast<LayoutUpdateHandler *>(sender());
    auto *item = handler ? qobject_cast<CustomListItem *>(handler->target()) : nullptr;
    // Ignores a zero-width frame and a signal whose sender is not an item handler.
    if (!item || frame.width() <= 0) return;
    item->setProperty(widthProperty, static_cast<float>(frame.width()));
    // The item's own width is stored first, so later updateItem calls have it even while listWidth
    // is still 0.
    sizePreview(item, listWidth > 0 ? listWidth : static_cast<float>(frame.width()));
}
