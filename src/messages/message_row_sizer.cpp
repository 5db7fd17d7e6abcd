#include "messages/message_row_sizer.h"

#include <bb/cascades/color.h>
#include <bb/cascades/layouts.h>

#include <algorithm>
#include <cmath>

#include "messages/message_images.h"
#include "messages/message_control_factory.h"
#include "messages/message_inline_fit.h"
#include "messages/message_item_controls.h"
#include "messages/message_metrics.h"
#include "messages/message_palette.h"
#include "messages/message_reaction_lines.h"
#include "messages/message_row_view.h"
#include "messages/message_ui_helpers.h"
#include "messages/message_wrap.h"
#include "ui_kit/bubble_background.h"
#include "ui_kit/image_utils.h"
#include "ui_kit/theme.h"
#include "ui_kit/message_row_values.h"

using namespace bb::cascades;
using namespace msgui;

namespace {

void size_exactly(Control *c, float w, float h) {
    if (!c) return;
    if (c->maxWidth() != w || c->preferredWidth() != w || c->minWidth() != 0) set_width(c, w);
    if (c->preferredHeight() != h || c->minHeight() != h || c->maxHeight() != h) set_fixed_height(c, h);
}

void wrap_label(Label *label, float width) {
    if (!label) return;
    if (label->maxWidth() != width || label->isPreferredWidthSet()) {
        limit_width(label, width);
        label->setText(label->text());  // wraps anew at the new width
    }
}

Control *handler_target(QObject *sender) {
    auto *handler = qobject_cast<LayoutUpdateHandler *>(sender);
    return handler ? handler->target() : nullptr;
}

// What the wrap needs of a bound row, read back from its controls: the binding wrote the
// side, the padding and the picture's size onto them.
MessageWrapInput wrap_input(const MessageItemControls &c) {
    MessageWrapInput in;
    if (c.avatarCol) in.senderColumn += c.avatarCol->preferredWidth();
    if (c.avatarGap) in.senderColumn += c.avatarGap->preferredWidth();
    if (c.bubble) {
        in.outgoing = prop_bool(c.bubble, "msg_outgoing");
        in.voice = row_has_voice(c.bubble);
        const QVariant pad = c.bubble->property("pad_x");
        if (pad.isValid()) in.padX = std::max(0.0f, pad.toFloat());
    }
    in.mediaRow = c.mediaImg && c.mediaImg->isVisible();
    const QString mediaType = row_media_type(c.mediaBox);
    in.videoNote = mediaType == QLatin1String("video_note");
    if (c.mediaImg) {
        in.mediaW = row_media_w(c.mediaImg);
        in.mediaH = row_media_h(c.mediaImg);
    }
    return in;
}

bool row_is_dark(const MessageItemControls &c) { return !c.bubble || prop_bool(c.bubble, "ui_dark_theme", true); }

// The round background of a video message, painted for the disc's size.
void paint_video_note_background(const MessageItemControls &c, float mediaW) {
    const int g = row_is_dark(c) ? 0x1A : 0xE6;
    const int D = static_cast<int>(mediaW + 0.5f);
    if (D <= 0) return;
    const QString png = ensure_bubble_bg_png(D, D, D / 2, QColor(g, g, g, 255));
    if (!png.isEmpty() && png != prop_text(c.mediaBox, "video_note_bg_path")) {
        c.mediaBox->setProperty("video_note_bg_path", png);
        c.mediaBox->setBackground(ImagePaint(local_file_url(png), RepeatPattern::NoRepeat));
    }
}

// A colour painted over another, as the screen shows the two layers.
QColor painted_over(const QColor &top, const QColor &below) {
    const double a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + below.redF() * (1 - a), top.greenF() * a + below.greenF() * (1 - a),
                            top.blueF() * a + below.blueF() * (1 - a));
}

// What shows around the disc of a video message: the list, the row's own colour over it (the
// highlight of a selected row), and the bubble over both when the message has one (a caption
// keeps the bubble).
unsigned video_note_surround(const MessageItemControls &c, bool bubblesEnabled) {
    const bool dark = row_is_dark(c);
    QColor behind = QColor::fromRgba(list_background_color(dark));
    if (c.root && !c.root->background().isNull())
        behind = painted_over(QColor::fromRgba(c.root->background().argb()), behind);
    if (!c.bubble || !bubblesEnabled || prop_bool(c.bubble, "msg_bg_disabled")) return behind.rgba();
    const bool out = prop_bool(c.bubble, "msg_outgoing");
    const QColor bubble =
        QColor::fromRgba(out ? msgcolour::outgoingBubble.pick(dark) : msgcolour::incomingBubble.pick(dark));
    return painted_over(bubble, behind).rgba();
}

// A text the binder found short enough for the inline row keeps it only when the labels fit
// there at this width and scale; otherwise the multi-line block shows it, with the time on a
// line of its own. Both blocks hold the same text and time, so only their visibility changes.
void choose_inline_or_block(const MessageItemControls &c, const MessageMetrics &m, float lineWidth) {
    if (!c.bubble || !c.inlineRow || !c.multiCol) return;
    bool inlineRow = prop_bool(c.bubble, "inline_candidate");
    if (inlineRow && c.textInline && c.timeInline) {
        // The labels' maximum width is the line's, so a wider text reports the whole line and
        // then does not fit with its time either.
        constexpr qreal unbounded = 1e6;
        InlineRowWidths widths;
        widths.text = static_cast<float>(c.textInline->naturalWidth(unbounded));
        widths.time = static_cast<float>(c.timeInline->naturalWidth(unbounded));
        widths.status = c.statusInline && c.statusInline->isVisible();
        inlineRow = inline_row_fits(widths, m, lineWidth);
    }
    set_shown(c.inlineRow, inlineRow);
    set_shown(c.multiCol, !inlineRow);
}

// The shown chips' own widths, in their order.
QVector<float> shown_chip_widths(const MessageItemControls &c, QVector<Container *> *shown = nullptr) {
    QVector<float> widths;
    for (Container *chip : c.chips) {
        if (!chip || !chip->isVisible()) continue;
        widths.append(static_cast<float>(std::ceil(chip->naturalWidth(1e6))));
        if (shown) shown->append(chip);
    }
    return widths;
}

// Whole pixels, as the chips' frames are: places add up without a fraction that would round a
// chip's edge past the row's.
float chip_gap(float uiScale) { return std::round(10 * message_metrics(uiScale).s); }

// Places the shown chips in lines within the reaction row's width; positions are written only
// when they change.
void place_reaction_chips(const MessageItemControls &c, float uiScale, float rowWidth) {
    if (!c.reactionsRow || !(rowWidth > 0)) return;
    QVector<Container *> shown;
    const QVector<float> widths = shown_chip_widths(c, &shown);
    if (shown.isEmpty()) return;
    float chipHeight = 0;
    for (int i = 0; i < shown.size(); ++i)
        chipHeight = std::max(chipHeight, static_cast<float>(shown[i]->heightAt(widths[i])));
    const float gap = chip_gap(uiScale);
    const ReactionChipLines lines = reaction_chip_lines(widths, std::ceil(chipHeight), gap, std::floor(rowWidth));
    for (int i = 0; i < shown.size(); ++i) {
        const QPointF at = lines.places[i];
        auto *props = qobject_cast<AbsoluteLayoutProperties *>(shown[i]->layoutProperties());
        if (props && props->positionX() == float(at.x()) && props->positionY() == float(at.y())) continue;
        MessageControlFactory::place(shown[i], static_cast<float>(at.x()), static_cast<float>(at.y()));
    }
}

// A voice bubble takes its share of the width, and more, up to a text's largest bubble, where
// its icon, title and duration need it (a large interface in a group, beside the senders'
// pictures), so that "Voice message" is not cut while the row has room; and, as a text's
// bubble does, where its reaction chips need it to stay on one line.
float voice_bubble_width(const MessageItemControls &c, const MessageWrap &r, float uiScale) {
    // The icon box is as wide as the column beside it is tall (applyIconBoxFrame).
    float needed = 0;
    if (c.voiceCol) needed += static_cast<float>(std::ceil(c.voiceCol->heightAt(r.inner)));
    if (c.voiceIconGap) needed += c.voiceIconGap->preferredWidth();
    if (c.voiceLabel) needed += static_cast<float>(std::ceil(c.voiceLabel->naturalWidth(1e6)));
    if (c.voiceDur) needed += static_cast<float>(std::ceil(c.voiceDur->naturalWidth(1e6))) + c.voiceDur->leftMargin();
    needed += r.bubble - r.inner;  // the bubble's padding
    if (c.reactionsOuter && c.reactionsOuter->isVisible())
        needed = std::max(needed, std::ceil(reaction_chips_one_line_width(shown_chip_widths(c), chip_gap(uiScale))));
    const float widest = std::max(r.bubble, 0.85f * r.available);
    return std::min(std::max(r.bubble, needed), widest);
}

// The reaction row under a bubble is exactly as wide as the bubble.
void match_reactions_width(Container *bubble, float width, float uiScale) {
    MessageListItem *item = message_item_of(bubble);
    Container *reactions = item ? item->controls.reactionsOuter : nullptr;
    if (!reactions) {
        if (auto *column = qobject_cast<Container *>(bubble->parent()))
            reactions = column->findChild<Container *>(QStringLiteral("msg_reactions_outer"));
    }
    if (!reactions) return;
    const int wr = static_cast<int>(width + 0.5);
    if (prop_int64(reactions, "reactions_w") != wr) {
        reactions->setPreferredWidth(wr);
        reactions->setMaxWidth(wr);
        reactions->setMinWidth(0);
        reactions->setProperty("reactions_w", wr);
    }
    if (item) place_reaction_chips(item->controls, uiScale, float(wr));
}

}  // namespace

void MessageRowSizer::applyWrap(VisualNode *item) {
    if (!item) return;
    const float width = m_listWidth > 0 ? m_listWidth : item->property(widthPropertyName()).toFloat();
    if (!(width > 0)) return;
    const MessageItemControls c = message_item_controls(item);
    MessageWrapInput in = wrap_input(c);
    in.width = width;
    in.listHeight = m_listHeight;
    in.uiScale = m_uiScale;
    const MessageWrap r = compute_message_wrap(in);
    if (!r.valid) return;

    if (in.mediaRow) {
        if (in.videoNote && c.mediaBox) paint_video_note_background(c, r.mediaW);
        if (c.bubble && (c.bubble->maxWidth() != r.outer || c.bubble->preferredWidth() != r.outer))
            set_width(c.bubble, r.outer);
    } else if (c.bubble && (row_has_voice(c.bubble) || row_has_file(c.bubble))) {
        // A voice or file row spreads over the whole bubble: its title takes the room left
        // beside the duration or size, which then sit at the right edge, and the playback bar
        // runs the bubble's width.
        const float width = row_has_voice(c.bubble) ? voice_bubble_width(c, r, m_uiScale) : r.bubble;
        if (c.bubble->maxWidth() != width || c.bubble->preferredWidth() != width) set_width(c.bubble, width);
    } else if (c.bubble) {
        if (c.bubble->maxWidth() != r.bubble || c.bubble->isPreferredWidthSet()) limit_width(c.bubble, r.bubble);
        // A short text's bubble widens for its reactions, up to its largest width; beyond it
        // the chips take more lines.
        const float chips = c.reactionsOuter && c.reactionsOuter->isVisible()
                                ? reaction_chips_one_line_width(shown_chip_widths(c), chip_gap(m_uiScale))
                                : 0.0f;
        const float least = std::min(chips, r.bubble);
        if (c.bubble->minWidth() != least) c.bubble->setMinWidth(least);
    }
    // The bubble's width is known here for media, voice and file rows; a text row's bubble is
    // at least as wide as the chips' one line or at its largest width, where they wrap.
    if (c.reactionsOuter && c.reactionsOuter->isVisible()) {
        place_reaction_chips(c, m_uiScale, in.mediaRow || !c.bubble ? r.outer : c.bubble->maxWidth());
    }

    wrap_label(c.text, r.text);
    wrap_label(c.textInline, r.text);
    for (Label *time : {c.time, c.timeInline}) {
        if (time && time->maxWidth() != r.text) {
            time->setMinWidth(0);
            time->setMaxWidth(r.text);
        }
    }
    if (in.mediaRow) sizeMedia(c, in.videoNote, r.mediaW, r.mediaH);
    if (!in.mediaRow) choose_inline_or_block(c, message_metrics(m_uiScale), r.text);

    if (c.senderIn && c.senderIn->maxWidth() != r.text) {
        c.senderIn->setMinWidth(0);
        c.senderIn->setMaxWidth(r.text);
        c.senderIn->setText(c.senderIn->text());
    }
}

// The picture, its box, the progress bar's inset on a round video message, and the round
// mask over the video message's square picture.
void MessageRowSizer::sizeMedia(const MessageItemControls &c, bool videoNote, float w, float h) const {
    size_exactly(c.mediaImg, w, h);
    size_exactly(c.mediaBox, w, h);
    placeDurationBadge(c, w, h);
    if (c.videoProgress) {
        c.videoProgress->setLeftMargin(videoNote ? 0.16f * w : 0);
        c.videoProgress->setRightMargin(videoNote ? 0.16f * w : 0);
        c.videoProgress->setBottomMargin(videoNote ? 0.12f * h : 0);
    }
    if (!c.videoNoteMask) return;
    size_exactly(c.videoNoteMask, w, h);
    if (!videoNote) return;
    const int D = static_cast<int>(std::min(w, h) + 0.5f);
    if (D <= 0) return;
    // The corners take the colour behind the disc, so the square picture shows as a circle.
    const QString mask = ensure_circle_mask_png(D, video_note_surround(c, m_bubblesEnabled));
    if (!mask.isEmpty() && mask != prop_text(c.videoNoteMask, "mask_path")) {
        c.videoNoteMask->setProperty("mask_path", mask);
        c.videoNoteMask->setImageSource(local_file_url(mask));
    }
}

// A picture of another shape than the box is drawn fitted and centred in it, with empty bands
// beside or above and below it; the badge keeps to the picture's corner, not the box's.
void MessageRowSizer::placeDurationBadge(const MessageItemControls &c, float w, float h) const {
    if (!c.videoDurBox) return;
    const float inset = 12 * message_metrics(m_uiScale).s;
    float right = inset, bottom = inset;
    const QSize picture = c.mediaImg ? c.mediaImg->pictureSize() : QSize();
    if (picture.isValid() && !picture.isEmpty() && w > 0 && h > 0) {
        const QSizeF shown = QSizeF(picture).scaled(QSizeF(w, h), Qt::KeepAspectRatio);
        right += std::max(0.0f, float(w - shown.width()) / 2);
        bottom += std::max(0.0f, float(h - shown.height()) / 2);
    }
    if (c.videoDurBox->rightMargin() != right) c.videoDurBox->setRightMargin(right);
    if (c.videoDurBox->bottomMargin() != bottom) c.videoDurBox->setBottomMargin(bottom);
}

void MessageRowSizer::onListFrameChanged(const QRectF &frame) {
    if (frame.width() > 0) m_listWidth = static_cast<float>(frame.width());
    if (frame.height() > 0) m_listHeight = static_cast<float>(frame.height());
}

void MessageRowSizer::onItemFrameChanged(const QRectF &frame) {
    auto *item = qobject_cast<CustomListItem *>(handler_target(sender()));
    if (!item || frame.width() <= 0) return;
    item->setProperty(widthPropertyName(), static_cast<float>(frame.width()));
    applyWrap(item);
}

// The "msg_bg_*" properties name the picture the bubble shows, so that it is drawn again
// only when the size, the side or the theme changed.
void MessageRowSizer::onBubbleFrameChanged(const QRectF &frame) {
    auto *bubble = qobject_cast<Container *>(handler_target(sender()));
    if (!bubble) return;
    const bool out = prop_bool(bubble, "msg_outgoing");
    const bool dark = prop_bool(bubble, "ui_dark_theme", true);

    if (frame.width() > 0) match_reactions_width(bubble, static_cast<float>(frame.width()), m_uiScale);
    if (prop_bool(bubble, "msg_bg_disabled")) {
        bubble->setBackground(Color::fromARGB(msgcolour::transparent));
        bubble->setProperty("msg_bg_w", 0);
        bubble->setProperty("msg_bg_h", 0);
        bubble->setProperty("msg_bg_out", out);
        bubble->setProperty("msg_bg_dark", dark);
        return;
    }
    if (!(frame.width() > 0 && frame.height() > 0)) return;
    const int wb = static_cast<int>(frame.width() + 0.5), hb = static_cast<int>(frame.height() + 0.5);
    if (prop_int64(bubble, "msg_bg_w") == wb && prop_int64(bubble, "msg_bg_h") == hb &&
        bubble->property("msg_bg_out").isValid() && prop_bool(bubble, "msg_bg_out") == out &&
        prop_bool(bubble, "msg_bg_dark", !dark) == dark)
        return;
    const unsigned colour = out ? msgcolour::outgoingBubble.pick(dark) : msgcolour::incomingBubble.pick(dark);
    const ImagePaint paint = rounded_rect_paint(message_bubble_radius(m_uiScale), QColor::fromRgba(colour));
    if (paint.isNull()) return;  // the next frame change tries again
    bubble->setBackground(paint);
    bubble->setClipContentToBounds(true);
    bubble->setProperty("msg_bg_w", wb);
    bubble->setProperty("msg_bg_h", hb);
    bubble->setProperty("msg_bg_out", out);
    bubble->setProperty("msg_bg_dark", dark);
}

void MessageRowSizer::onVoiceRowFrameChanged(const QRectF &frame) { applyIconBoxFrame(sender(), frame, true); }

void MessageRowSizer::onFileRowFrameChanged(const QRectF &frame) { applyIconBoxFrame(sender(), frame, false); }

// The icon box is a square as tall as its row, with the icon and the spinner centred in it.
// The row is as tall as its text column or its box, whichever is taller; the side follows the
// column alone, so that a box once made tall (by a recycled control's earlier row) shrinks
// back and rows of the same content have the same size in any control.
void MessageRowSizer::applyIconBoxFrame(QObject *handlerSender, const QRectF &frame, bool voice) {
    auto *row = qobject_cast<Container *>(handler_target(handlerSender));
    if (!row || frame.height() <= 0) return;
    MessageListItem *item = message_item_of(row);
    const MessageItemControls c = item ? item->controls : MessageItemControls::findIn(row);
    Container *column = voice ? c.voiceCol : c.fileCol;
    float h = static_cast<float>(frame.height());
    if (column && column->width() > 0) h = static_cast<float>(std::ceil(column->heightAt(column->width())));
    if (h <= 0) return;
    Container *box = voice ? c.voiceIconBox : c.fileIconBox;
    ImageView *background = voice ? c.voiceIconBg : c.fileIconBg;
    ImageView *icon = voice ? c.voiceIcon : c.fileIcon;
    ActivityIndicator *spinner = voice ? c.voiceSpinner : c.fileSpinner;
    const char *cacheProperty = voice ? "voice_bg_path" : "file_bg_path";

    bool changed = false;
    for (Control *square : {static_cast<Control *>(box), static_cast<Control *>(background)}) {
        if (!square || square->preferredWidth() == h) continue;
        square->setPreferredSize(h, h);
        square->setMinWidth(h);
        square->setMaxWidth(h);
        square->setMinHeight(h);
        square->setMaxHeight(h);
        if (square == box) changed = true;
    }
    const float i = std::min(std::max(0.62f * h, 24.0f), h);
    const float o = (h - i) / 2;
    for (Control *inner : {static_cast<Control *>(icon), static_cast<Control *>(spinner)}) {
        if (!inner || (!changed && inner->preferredWidth() == i)) continue;
        inner->setPreferredSize(i, i);
        inner->setMinWidth(i);
        inner->setMaxWidth(i);
        inner->setMinHeight(i);
        inner->setMaxHeight(i);
        auto *props = new AbsoluteLayoutProperties();
        props->setPositionX(o);
        props->setPositionY(o);
        inner->setLayoutProperties(props);
    }
    if (box && background) {
        const bool dark = prop_bool(row, "ui_dark_theme", true);
        const int d = static_cast<int>(h + 0.5f);
        const QString png = ensure_bubble_bg_png(d, d, rounded_square_radius(d),
                                                 QColor::fromRgba(msgcolour::iconBackground.pick(dark)));
        if (!png.isEmpty() && png != prop_text(box, cacheProperty)) {
            box->setProperty(cacheProperty, png);
            background->setImageSource(local_file_url(png));
        }
    }
}
