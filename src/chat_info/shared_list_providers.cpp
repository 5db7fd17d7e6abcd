/*
 * Builds and fills the cells of the chat information page's shared documents list and shared links
 * list. createItem lays out a cell once with named controls; updateItem later finds those controls
 * by object name and writes a row's values into them, so the names in the two methods must match.
 * A document cell shows a kind icon, a bold title and a size-and-date line above a one-pixel
 * separator. A link cell shows the text in a bubble placed left or right by the row's outgoing
 * flag. The bubble's rounded background is painted by a layout handler from the bubble's measured
 * frame and cached in dynamic properties, so it is repainted only when its size, side or theme
 * changes.
 */
#include "chat_info/shared_list_providers.h"

#include "ui_kit/format_text.h"
#include "chat_info/shared_item_texts.h"
#include "ui_kit/bubble_background.h"
#include "ui_kit/image_utils.h"
#include "ui_kit/layout_helpers.h"
#include "ui_kit/message_list_values.h"

#include <bb/cascades/color.h>
#include <bb/cascades/container.h>
#include <bb/cascades/imageview.h>
#include <bb/cascades/label.h>
#include <bb/cascades/layouts.h>
#include <bb/cascades/gestures.h>

#include <cmath>

using namespace bb::cascades;

namespace {

// A null parent makes a root control. A null name leaves the control unnamed, and updateItem
// cannot find an unnamed control.
template <typename T>
T *named(Container *parent, const char *name) {
    auto *c = new T(parent);
    if (name) c->setObjectName(QString::fromLatin1(name));
    return c;
}

Container *stack(Container *parent, const char *name, LayoutOrientation::Type orientation) {
    auto *c = named<Container>(parent, name);
    auto *layout = new StackLayout();
    layout->setOrientation(orientation);
    c->setLayout(layout);
    return c;
}

// Pins both width and height to side, so the control neither grows nor shrinks.
void square(Control *c, float side) {
    c->setPreferredWidth(side);
    c->setMinWidth(side);
    c->setMaxWidth(side);
    set_fixed_height(c, side);
}

Label *text_label(Container *parent, const char *name, float fontPercent) {
    auto *l = named<Label>(parent, name);
    l->setTextFormat(TextFormat::Plain);
    l->setMinWidth(0);
    l->textStyle()->setFontSize(FontSize::PercentageValue);
    l->textStyle()->setFontSizeValue(fontPercent);
    return l;
}

// A null list, or one without the dark-theme property set, counts as light.
bool list_dark(ListView *list) { return list && list->property(listvalue::kDarkTheme).toBool(); }

}  // namespace

VisualNode *SharedFileItemProvider::createItem(ListView *list, const QString &) {
    const SharedListMetrics m = shared_list_metrics(scale);
    auto *item = new CustomListItem();
    item->setDividerVisible(false);
    // The outer column stacks the row and its separator, so the separator sits below the row's
    // padding.
    auto *outer = stack(nullptr, nullptr, LayoutOrientation::TopToBottom);
    outer->setHorizontalAlignment(HorizontalAlignment::Fill);

    auto *row = stack(outer, nullptr, LayoutOrientation::LeftToRight);
    row->setHorizontalAlignment(HorizontalAlignment::Fill);
    set_fixed_height(row, m.fileRowHeight);
    row->setLeftPadding(m.sidePadding);
    row->setRightPadding(m.sidePadding);
    row->setTopPadding(m.verticalPadding);
    row->setBottomPadding(m.verticalPadding);
    // Clipping keeps a long title inside the fixed-height row.
    row->setClipContentToBounds(true);

    auto *icon = named<ImageView>(row, "shared_file_icon");
    square(icon, m.fileIconSide);
    icon->setScalingMethod(ScalingMethod::Type(0));  // aspect fit
    icon->setVerticalAlignment(VerticalAlignment::Center);

    auto *gap = named<Container>(row, nullptr);
    gap->setPreferredWidth(m.fileGap);

    auto *column = stack(row, nullptr, LayoutOrientation::TopToBottom);
    // Quota 1 lets the text column take the width that is left after the icon and the gap.
    set_quota(column, 1.0f);
    column->setMinWidth(0);

    Label *title = text_label(column, "shared_file_title", m.titleFontPercent);
    title->setMultiline(false);
    title->textStyle()->setFontWeight(FontWeight::Bold);
    // White on the dark theme's black list; on the light theme's white list white would vanish.
    title->textStyle()->setColor(Color::fromARGB(list_dark(list) ? 0xFFFFFFFF : 0xFF1E1E1E));
    Label *sub = text_label(column, "shared_file_sub", m.subFontPercent);
    sub->setMultiline(false);
    // The same grey, darker on the light list, so the size and date read there too.
    sub->textStyle()->setColor(Color::fromARGB(list_dark(list) ? 0xFFB0B0B0 : 0xFF6E6E6E));

    auto *separator = named<Container>(outer, nullptr);
    set_fixed_height(separator, 1);
    separator->setBackground(Color::fromARGB(list_dark(list) ? 0x4DFFFFFF : 0x33000000));

    item->setContent(outer);
    return item;
}

// Missing keys give an empty name and a size and date of 0, so the title falls back to "File" and
// the second line is empty.
void SharedFileItemProvider::updateItem(ListView *, VisualNode *item, const QString &, const QVariantList &,
                                        const QVariant &data) {
    if (!item) return;
    const QVariantMap row = data.toMap();
    const QString name = row.value(QStringLiteral("name")).toString().trimmed();
    const qint64 size = row.value(QStringLiteral("size")).toLongLong();
    const qint64 date = row.value(QStringLiteral("date")).toLongLong();
    if (auto *icon = item->findChild<ImageView *>(QStringLiteral("shared_file_icon"))) {
        // The kind is taken from the cleaned title, not the raw name. The image is set only when
        // it differs, so a reused cell of the same kind keeps its image untouched.
        const QUrl url = local_file_url(shared_file_icon_path(shared_file_kind(shared_file_title(name))));
        if (icon->imageSource() != url) icon->setImageSource(url);
    }
    if (auto *title = item->findChild<Label *>(QStringLiteral("shared_file_title")))
        title->setText(shared_file_title(name));
    if (auto *sub = item->findChild<Label *>(QStringLiteral("shared_file_sub")))
        sub->setText(shared_file_sub_line(size, date));
}

VisualNode *SharedLinkItemProvider::createItem(ListView *list, const QString &) {
    const SharedListMetrics m = shared_list_metrics(scale);
    const bool dark = list_dark(list);
    auto *item = new CustomListItem();
    item->setDividerVisible(false);
    auto *outer = stack(nullptr, nullptr, LayoutOrientation::TopToBottom);
    outer->setHorizontalAlignment(HorizontalAlignment::Fill);
    outer->setTopPadding(m.verticalPadding);
    outer->setBottomPadding(m.verticalPadding);

    auto *row = stack(outer, nullptr, LayoutOrientation::LeftToRight);
    row->setHorizontalAlignment(HorizontalAlignment::Fill);
    row->setLeftPadding(m.sidePadding);
    row->setRightPadding(m.sidePadding);

    // The two spacers share the row's free width with the bubble, and updateItem swaps their
    // quotas. Quota 0 on the left and 1 on the right keeps the bubble on the left until a row says
    // it is outgoing.
    auto *left = named<Container>(row, "shared_link_left_spacer");
    set_quota(left, 0.0f);

    auto *bubble = stack(row, "shared_link_bubble", LayoutOrientation::TopToBottom);
    bubble->setMinWidth(0);
    bubble->setLeftPadding(m.sidePadding);
    bubble->setRightPadding(m.sidePadding);
    bubble->setTopPadding(m.bubblePadding);
    bubble->setBottomPadding(m.bubblePadding);
    bubble->setClipContentToBounds(true);
    // msg_outgoing and ui_dark_theme hold what the bubble should show; the msg_bg_ properties
    // record what its painted background was made for. The zero size means the first real layout
    // always paints.
    bubble->setProperty("msg_outgoing", false);
    bubble->setProperty("ui_dark_theme", dark);
    bubble->setProperty("msg_bg_w", 0);
    bubble->setProperty("msg_bg_h", 0);
    bubble->setProperty("msg_bg_out", false);
    bubble->setProperty("msg_bg_dark", dark);
    // The handler is a child of the bubble, so onLinkBubbleLayoutFrameChanged finds the bubble
    // through the sender's parent.
    auto *handler = new LayoutUpdateHandler(bubble, bubble);
    connect(handler, &LayoutUpdateHandler::layoutFrameChanged, this,
            &SharedLinkItemProvider::onLinkBubbleLayoutFrameChanged);

    Label *text = text_label(bubble, "shared_link_text", m.linkFontPercent);
    text->setMultiline(true);
    // The large line limit lets long message texts show in full.
    text->setMaxLineCount(1000);
    connect(text, &Label::linkActivated, this, &SharedLinkItemProvider::onLinkActivated);
    text->setHorizontalAlignment(HorizontalAlignment::Fill);
    text->setVerticalAlignment(VerticalAlignment::Top);
    text->textStyle()->setTextAlign(static_cast<TextAlign::Type>(2));

    auto *timeRow = stack(bubble, "shared_link_time_row", LayoutOrientation::LeftToRight);
    timeRow->setHorizontalAlignment(HorizontalAlignment::Fill);
    timeRow->setTopMargin(m.timeTopMargin);
    // The empty quota-1 spacer pushes the time label to the end of its row.
    set_quota(named<Container>(timeRow, nullptr), 1.0f);
    Label *time = text_label(timeRow, "shared_link_time", m.timeFontPercent);
    time->setHorizontalAlignment(HorizontalAlignment::Fill);
    time->setVerticalAlignment(VerticalAlignment::Center);
    time->textStyle()->setTextAlign(static_cast<TextAlign::Type>(3));

    auto *right = named<Container>(row, "shared_link_right_spacer");
    set_quota(right, 1.0f);

    item->setContent(outer);
    return item;
}

void SharedLinkItemProvider::updateItem(ListView *list, VisualNode *item, const QString &, const QVariantList &,
                                        const QVariant &data) {
    if (!item) return;
    const QVariantMap row = data.toMap();
    const QString display = shared_link_display_text(row.value(QStringLiteral("text")).toString(),
                                                     row.value(QStringLiteral("url")).toString());
    const qint64 date = row.value(QStringLiteral("date")).toLongLong();
    // outgoing is read as text and is true only when it is exactly "true".
    const bool outgoing = row.value(QStringLiteral("outgoing")).toString() == QLatin1String("true");
    const bool dark = list_dark(list);

    if (auto *left = item->findChild<Container *>(QStringLiteral("shared_link_left_spacer")))
        set_quota(left, outgoing ? 1.0f : 0.0f);
    if (auto *right = item->findChild<Container *>(QStringLiteral("shared_link_right_spacer")))
        set_quota(right, outgoing ? 0.0f : 1.0f);
    if (auto *bubble = item->findChild<Container *>(QStringLiteral("shared_link_bubble"))) {
        // Only the properties change here. The background follows when the layout handler next
        // reports a frame, where these values are compared with the cached ones.
        bubble->setProperty("msg_outgoing", outgoing);
        bubble->setProperty("ui_dark_theme", dark);
    }
    if (auto *text = item->findChild<Label *>(QStringLiteral("shared_link_text"))) {
        // The message text is escaped; only the addresses found in it become anchors.
        QString rich;
        // When this returns false, the label stays in plain format and shows the display text
        // unchanged.
        if (linkify_plain_text(display, rich, link_colour(dark))) {
            text->setTextFormat(TextFormat::Html);
            text->setText(rich);
        } else {
            text->setTextFormat(TextFormat::Plain);
            text->setText(display);
        }
        text->textStyle()->setColor(Color::fromARGB(dark ? 0xFFFFFFFF : 0xFF111111));
    }
    if (auto *time = item->findChild<Label *>(QStringLiteral("shared_link_time"))) {
        // A date of 0 or less hides the time label instead of leaving an empty line.
        const QString when = date >= 1 ? format_message_time(date) : QString();
        time->setText(when);
        time->setVisible(!when.isEmpty());
        time->textStyle()->setColor(Color::fromARGB(dark ? 0x99FFFFFF : 0x99000000));
    }
}

// An anchor holding only whitespace is dropped; any other anchor is emitted trimmed.
void SharedLinkItemProvider::onLinkActivated(QString url) {
    url = url.trimmed();
    if (!url.isEmpty()) emit webLinkActivated(url);
}

void SharedLinkItemProvider::onLinkBubbleLayoutFrameChanged(QRectF layoutFrame) {
    // sender() is the handler connected in createItem, and its parent is the bubble.
    auto *handler = qobject_cast<LayoutUpdateHandler *>(sender());
    auto *bubble = handler ? qobject_cast<Container *>(handler->parent()) : nullptr;
    if (!bubble) return;
    const bool outgoing = bubble->property("msg_outgoing").toBool();
    // A frame with no area paints nothing and leaves the cache unchanged.
    if (!(layoutFrame.width() > 0 && layoutFrame.height() > 0)) return;
    // Rounding to whole pixels avoids repaints on sub-pixel changes: 240.4 and 239.6 both give
    // 240.
    const int w = int(std::floor(layoutFrame.width() + 0.5));
    const int h = int(std::floor(layoutFrame.height() + 0.5));
    const bool dark = bubble->property("ui_dark_theme").toBool();
    // If the size, side and theme all equal the cached values, the current background already
    // fits.
    if (w == bubble->property("msg_bg_w").toInt() && h == bubble->property("msg_bg_h").toInt() &&
        outgoing == bubble->property("msg_bg_out").toBool() && dark == bubble->property("msg_bg_dark").toBool())
        return;
    const QColor colour = dark ? QColor::fromRgba(outgoing ? 0xB32F5F88 : 0xB32A2A2A)
                               : QColor::fromRgba(outgoing ? 0xFFD7E6FF : 0xFFFFF8E1);
    // The radius comes from the provider's scale, not from the frame; w and h serve only the cache
    // check.
    const ImagePaint paint = rounded_rect_paint(shared_list_metrics(scale).bubbleRadius, colour);
    if (paint.isNull()) return;  // tried again at the next layout change
    bubble->setBackground(paint);
    bubble->setClipContentToBounds(true);
    // Recording these values makes the next identical frame return at the check above.
    bubble->setProperty("msg_bg_w", w);
    bubble->setProperty("msg_bg_h", h);
    bubble->setProperty("msg_bg_out", outgoing);
    bubble->setProperty("msg_bg_dark", dark);
}
