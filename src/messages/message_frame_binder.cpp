/*
 * Binds the frame of a message row around its content. bind sets the selection colour, reply box,
 * sender and forwarded lines, avatar, side spacers, bubble, the choice between inline and
 * multi-column layout, and the comments button. bindReactions fills the reaction chips on its own.
 * Several steps write properties that the tap handler and the row sizer read. bindBubble in turn
 * reads back msg_bg_w and msg_bg_h, and it only draws the rounded background once these hold a
 * size.
 */
#include "messages/message_frame_binder.h"

#include <bb/cascades/color.h>

#include <algorithm>

#include "ui_kit/format_text.h"
#include "messages/message_palette.h"
#include "messages/message_ui_helpers.h"
#include "ui_kit/bubble_background.h"
#include "ui_kit/chat_row.h"
#include "ui_kit/image_utils.h"
#include "ui_kit/value_maps.h"
#include "ui_kit/message_row_values.h"

using namespace bb::cascades;
using namespace msgui;

namespace {

// A null paint falls back to the flat colour, so the container never ends up without a background.
void set_image_background(Container *c, const ImagePaint &paint, unsigned fallback) {
    if (!c) return;
    if (paint.isNull())
        c->setBackground(Color::fromARGB(fallback));
    else
        c->setBackground(paint);
}

// Same as the factory's fixedWidth, but it accepts null. A width of 0 collapses the control.
void set_fixed_width(Control *c, float w) {
    if (!c) return;
    c->setPreferredWidth(w);
    c->setMinWidth(w);
    c->setMaxWidth(w);
}

// The ids are written whether the box shows or not: the tap handler reads them.
void bind_reply(const MessageItemControls &c, const MessageBindContext &b) {
    const MessageRowView &v = b.v;
    if (c.replyBox) {
        // The box shows only for a reply id of 1 or more.
        c.replyBox->setVisible(v.replyToId >= 1);
        set_row_message_id(c.replyBox, v.id);
        set_row_reply_to_message_id(c.replyBox, v.replyToId);
    }
    set_colour(c.replyBar, msgcolour::replyBar.pick(b.dark));
    set_text_colour(c.replyLabel, msgcolour::replyLabel.pick(b.dark));
    if (v.replyToId >= 1) {
        const QString preview = rowText(b.row, rowkey::replyPreview).trimmed();
        // An empty preview shows an ellipsis, so a shown reply box never reads blank.
        set_label(c.replyLabel, preview.isEmpty() ? QString(QChar(0x2026)) : preview);
    } else {
        set_label(c.replyLabel, QString());
    }
}

void bind_sender_lines(const MessageItemControls &c, const MessageBindContext &b, const QString &senderName) {
    const MessageRowView &v = b.v;
    if (c.senderIn) {
        c.senderIn->setVisible(v.showSender);
        // A name is shown on the one line the label has and without control or direction
        // characters, as the chat list does.
        set_label(c.senderIn, v.showSender
                                  ? (senderName.isEmpty() ? QStringLiteral("...") : display_name_text(senderName))
                                  : QString());
        set_text_colour(c.senderIn, msgcolour::senderLine.pick(b.dark));
    }
    set_shown(c.senderInGap, v.showSender);
    if (c.forwarded) {
        c.forwarded->setVisible(v.forwarded);
        set_label(c.forwarded, v.forwarded ? QStringLiteral("Forwarded") : QString());
        set_text_colour(c.forwarded, msgcolour::senderLine.pick(b.dark));
    }
}

// The avatar shows the sender's picture, or a letter on a rounded square in the sender's
// placeholder colour when there is no picture; its ids serve the tap handler.
void bind_avatar(const MessageItemControls &c, const MessageBindContext &b, const QString &senderName) {
    const MessageRowView &v = b.v;
    const QString avatarPath = rowText(b.row, rowkey::senderAvatarPath);
    const qint64 senderId = rowInt(b.row, rowkey::senderUserId);
    if (c.avatar) {
        c.avatar->setVisible(v.showSender);
        set_row_message_id(c.avatar, v.id);
        // When no sender is shown, the avatar's ids and paths are zeroed or emptied, so a tap on
        // it finds no sender.
        set_row_sender_user_id(c.avatar, v.showSender ? senderId : qint64(0));
        set_row_sender_name(c.avatar, v.showSender ? senderName : QString());
        set_row_sender_avatar_path(c.avatar, v.showSender ? avatarPath : QString());
        set_row_sender_photo_small_id(c.avatar, v.showSender ? rowInt(b.row, rowkey::senderPhotoSmallId) : qint64(0));
        // The placeholder is a rounded square of the avatar size. Its colour is worked out from
        // the sender id and name, with a fixed fallback when no paint is made.
        if (v.showSender && avatarPath.isEmpty()) {
            const int d = static_cast<int>(b.m.avatar);
            set_image_background(
                c.avatar, rounded_rect_paint(rounded_square_radius(d), placeholder_avatar_color(senderId, senderName)),
                msgcolour::placeholderFallback);
        } else if (v.showSender) {
            // With a picture, the placeholder square is cleared. A hidden avatar keeps its old
            // background.
            c.avatar->setBackground(Color::fromARGB(msgcolour::transparent));
        }
    }
    if (c.avatarImg) {
        if (v.showSender && !avatarPath.isEmpty()) {
            const QUrl url = local_file_url(avatarPath);
            // The source is set only when it differs, so rebinding the same sender does not reload
            // the picture.
            if (c.avatarImg->imageSource() != url) c.avatarImg->setImageSource(url);
            c.avatarImg->setVisible(true);
        } else {
            c.avatarImg->resetImageSource();
            c.avatarImg->setVisible(false);
        }
    }
    if (c.avatarLetter) {
        const bool letter = v.showSender && avatarPath.isEmpty();
        c.avatarLetter->setVisible(letter);
        set_label(c.avatarLetter, letter ? message_sender_letter(senderName) : QString());
    }
}

// Outgoing rows, their comments and their reactions sit at the right edge. Quotas change
// only when the side does, so an unchanged row asks for no new layout.
void bind_side(const MessageItemControls &c, bool outgoing) {
    // Outgoing rows get quota 1 on the left spacers and 0 on the right, so the free width sits on
    // the left and the bubble goes to the right edge.
    const float left = outgoing ? 1 : 0, right = outgoing ? 0 : 1;
    update_quota(c.leftSpacer, left);
    update_quota(c.rightSpacer, right);
    update_quota(c.commentsLeftSpacer, left);
    update_quota(c.commentsRightSpacer, right);
    update_quota(c.reactionsLeftSpacer, left);
    update_quota(c.reactionsRightSpacer, right);
}

// None without a bubble, narrow around a picture, otherwise the text's. Written only when
// it changes, so an unchanged row asks for no new layout.
void bind_bubble_padding(Container *bubble, const MessageBindContext &b) {
    // Example with s = 1.5: text bubbles get 27 by 15, bubbles around a picture get 12 on every
    // side.
    float padX = 18 * b.m.s, padY = 10 * b.m.s;
    if (b.v.bubbleOff)
        padX = padY = 0;
    else if (b.v.mediaBox)
        padX = padY = 8 * b.m.s;
    const QVariant oldX = bubble->property("pad_x"), oldY = bubble->property("pad_y");
    // A missing property reads as -1, which never equals a real padding, so the first bind always
    // writes it.
    const float curX = oldX.isValid() ? oldX.toFloat() : -1, curY = oldY.isValid() ? oldY.toFloat() : -1;
    if (curX != padX || curY != padY) {
        bubble->setLeftPadding(padX);
        bubble->setRightPadding(padX);
        bubble->setTopPadding(padY);
        bubble->setBottomPadding(padY);
        bubble->setProperty("pad_x", padX);
        bubble->setProperty("pad_y", padY);
    }
}

void bind_comments(const MessageItemControls &c, const MessageBindContext &b) {
    const QString comments = message_comments_text(b.row, b.list);
    const bool commentsShown = !comments.isEmpty();
    set_shown(c.commentsOuter, commentsShown);
    set_shown(c.commentsBtn, commentsShown);
    set_colour(c.commentsBtn, commentsShown ? msgcolour::commentsButton.pick(b.dark) : msgcolour::transparent);
    set_label(c.commentsLabel, comments);
    set_text_colour(c.commentsLabel, msgcolour::commentsLabel.pick(b.dark));
    // While the button is hidden, its message id is 0, so a tap there finds no message.
    set_row_message_id(c.commentsTap, commentsShown ? b.v.id : qint64(0));
}

}  // namespace

void MessageFrameBinder::bind(const MessageItemControls &c, const MessageBindContext &b) const {
    // A selected row is tinted; every other row gets a transparent root, clearing a tint left by
    // the previous row.
    set_colour(c.root, rowBool(b.row, rowkey::selected) ? msgcolour::selection.pick(b.dark) : msgcolour::transparent);
    bind_reply(c, b);

    // Rows without indent collapse the avatar column and its gap to zero width.
    set_fixed_width(c.avatarCol, b.v.indent ? b.m.avatar : 0);
    set_fixed_width(c.avatarGap, b.v.indent ? b.m.avatarGap : 0);
    const QString senderName = rowText(b.row, rowkey::senderName);
    bind_sender_lines(c, b, senderName);
    bind_avatar(c, b, senderName);

    bind_side(c, b.v.outgoing);
    bindBubble(c, b);
    // The sizer keeps the inline row only when its labels fit at the row's width.
    if (c.bubble) c.bubble->setProperty("inline_candidate", b.v.inlineRow);
    set_shown(c.inlineRow, b.v.inlineRow);
    set_shown(c.multiCol, !b.v.inlineRow);
    bind_comments(c, b);
}

// The flags are read by the tap handler and the sizer. The background is a flat colour
// until the sizer paints the rounded picture for the bubble's size.
void MessageFrameBinder::bindBubble(const MessageItemControls &c, const MessageBindContext &b) const {
    Container *bubble = c.bubble;
    if (!bubble) return;
    const MessageRowView &v = b.v;
    bubble->setProperty("msg_outgoing", v.outgoing);
    bubble->setProperty("ui_dark_theme", b.dark);
    set_row_message_id(bubble, v.id);
    set_row_has_media(bubble, v.hasMedia);
    set_row_has_voice(bubble, v.voice);
    set_row_has_file(bubble, v.file);
    bubble->setProperty("msg_bg_disabled", v.bubbleOff);
    // Both disabled bubbles and bubbleOff give a transparent background, but only bubbleOff zeroes
    // the stored size, so the sizer's size survives while bubbles are disabled.
    if (!m_bubblesEnabled || v.bubbleOff) {
        bubble->setBackground(Color::fromARGB(msgcolour::transparent));
        if (v.bubbleOff) {
            bubble->setProperty("msg_bg_w", 0);
            bubble->setProperty("msg_bg_h", 0);
        }
    } else {
        const unsigned colour =
            v.outgoing ? msgcolour::outgoingBubble.pick(b.dark) : msgcolour::incomingBubble.pick(b.dark);
        const int w = static_cast<int>(prop_int64(bubble, "msg_bg_w"));
        const int h = static_cast<int>(prop_int64(bubble, "msg_bg_h"));
        // The rounded picture is used only once the sizer has stored a size. The radius is 18
        // times s, rounded, and at least 8: s = 2 gives 36, and s = 0.4 gives 8.
        if (w > 0 && h > 0) {
            const int r = std::max(8, static_cast<int>(18 * b.m.s + 0.5f));
            set_image_background(bubble, rounded_rect_paint(r, QColor::fromRgba(colour)), colour);
        } else {
            // Before a size is known, a flat colour stands in for the rounded picture.
            bubble->setBackground(Color::fromARGB(colour));
        }
    }
    bind_bubble_padding(bubble, b);
}

void MessageFrameBinder::bindReactions(const MessageItemControls &c, const MessageBindContext &b) const {
    const QList<MessageReactionChip> chips =
        message_reaction_chips(message_reaction_entries(b.row.value(rowkey::reactions)));
    set_shown(c.reactionsOuter, !chips.isEmpty());
    // There are kReactionChipCount slots: slots past the chip list are hidden and cleared, and
    // chips past the last slot are not shown.
    for (int i = 0; i < kReactionChipCount; ++i) {
        Container *chip = c.chips[i];
        Label *label = c.chipLabels[i];
        const bool shown = i < chips.size();
        const bool chosen = shown && chips.at(i).chosen;
        set_shown(chip, shown);
        set_colour(chip, !shown   ? msgcolour::transparent
                         : chosen ? msgcolour::chipBackgroundChosen.pick(b.dark)
                                  : msgcolour::chipBackground.pick(b.dark));
        if (!label) continue;
        set_label(label, shown ? chips.at(i).text : QString());
        const FontWeight::Type weight = chosen ? FontWeight::Bold : FontWeight::Normal;
        // The weight is set only when it changes, so an unchanged chip asks for no new text
        // layout.
        if (label->textStyle()->fontWeight() != weight) label->textStyle()->setFontWeight(weight);
        set_text_colour(label, chosen ? msgcolour::chipTextChosen.pick(b.dark) : msgcolour::chipText.pick(b.dark));
    }
}
