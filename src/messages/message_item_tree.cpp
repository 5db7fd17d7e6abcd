/*
 * Turns one MessageListItem into a nested Cascades control tree. build sets up the root and its
 * outer line, then hands each region to a private helper that appends its controls to the
 * container it is given. Most controls start hidden, zero-wide or empty, so a fresh row shows
 * little until its binders fill and reveal them. Tap and frame handlers are attached as each
 * control is made; the bubble's frame handler is attached only when bubbles are enabled. The
 * finished tree goes onto the item before its controls are gathered into item->controls, which is
 * the last step.
 */
#include "messages/message_item_tree.h"

#include <QString>

#include <bb/cascades/activityindicator.h>
#include <bb/cascades/color.h>
#include <bb/cascades/layouts.h>

#include "messages/message_row_sizer.h"
#include "messages/message_row_view.h"
#include "messages/message_touch_handler.h"
#include "messages/message_ui_helpers.h"

using namespace bb::cascades;

// root: a line of [left spacer | sender column | avatar gap | bubble column | right spacer]
// over a bottom gap. The spacers' quotas put the bubble on its side.
void MessageItemTree::build(MessageListItem *item) const {
    // Every length below is a base number times s: with s at 1.5, the 18 of the side paddings
    // becomes 27 and the 10 of the bottom gap becomes 15.
    const float s = f.metrics().s;
    auto *root = f.column(nullptr, "msg_root");
    root->setHorizontalAlignment(HorizontalAlignment::Fill);
    root->setLeftPadding(18 * s);
    root->setRightPadding(18 * s);
    root->setTopPadding(2 * s);

    // The line is the root's first child and the unnamed gap at the end is its second, so the gap
    // always sits below the whole message.
    auto *line = f.row(root, nullptr);
    line->setHorizontalAlignment(HorizontalAlignment::Fill);
    f.spacer(line, "msg_left_spacer", 0);
    buildSenderColumn(line);

    // The comments and reactions rows are built inside the bubble column, after the bubble, so
    // they stack under the bubble and share its column.
    auto *bubbleCol = f.column(line, "msg_bubble_col");
    bubbleCol->setHorizontalAlignment(HorizontalAlignment::Left);
    buildBubble(bubbleCol);
    buildComments(bubbleCol);
    buildReactions(bubbleCol);

    f.spacer(line, "msg_right_spacer", 1);
    // The gap has no name, so nothing looks it up later; it only adds fixed height under each row.
    f.fixedHeight(f.named<Container>(root, nullptr), 10 * s);

    // findIn is given the item, so it runs only after setContent has placed the finished tree on
    // it; the controls must all exist by then.
    item->setContent(root);
    item->controls = MessageItemControls::findIn(item);
}

// The column is 0 wide until the binding indents the row; the avatar shows a picture or a
// letter on its placeholder background.
void MessageItemTree::buildSenderColumn(Container *line) const {
    const MessageMetrics &m = f.metrics();
    auto *avatarCol = f.absolute(line, "msg_avatar_col");
    // Minimum and preferred widths of 0 with a maximum of m.avatar let the column grow to at most
    // one avatar's width and never push the bubble further.
    avatarCol->setMinWidth(0);
    avatarCol->setMaxWidth(m.avatar);
    avatarCol->setPreferredWidth(0);
    avatarCol->setHorizontalAlignment(HorizontalAlignment::Left);
    avatarCol->setVerticalAlignment(VerticalAlignment::Top);
    auto *avatar = f.absolute(avatarCol, "msg_avatar");
    avatar->setBackground(Color::fromARGB(0x00000000u));
    avatar->setPreferredSize(m.avatar, m.avatar);
    // Clipping keeps the picture and the letter inside the avatar's square.
    avatar->setClipContentToBounds(true);
    avatar->setVisible(false);
    f.tap(avatar, &MessageTouchHandler::onAvatarTapped);
    auto *avatarImg = f.image(avatar, "msg_avatar_img", 1);
    avatarImg->setPreferredSize(m.avatar, m.avatar);
    f.place(avatarImg, 0, 0);
    // Passing touches on the picture and the letter lets a tap anywhere on the avatar reach
    // onAvatarTapped.
    f.passesTouches(avatarImg);
    auto *letter = f.label(avatar, "msg_avatar_letter", 240, 0xFFFFFFFFu);
    letter->textStyle()->setFontWeight(FontWeight::Bold);
    letter->textStyle()->setTextAlign(TextAlign::Center);
    f.square(letter, m.avatar);
    f.place(letter, 0, 0);
    f.passesTouches(letter);

    // The gap follows the same rule as the column: 0 wide by default, never wider than
    // m.avatarGap.
    auto *avatarGap = f.named<Container>(line, "msg_avatar_gap");
    avatarGap->setMinWidth(0);
    avatarGap->setMaxWidth(m.avatarGap);
    avatarGap->setPreferredWidth(0);
}

// The bubble holds the sender lines and the reply box, then either the inline row (a short
// text with its time) or the multi-line column (media, voice, file, text, time).
void MessageItemTree::buildBubble(Container *bubbleCol) const {
    const float s = f.metrics().s;
    auto *bubble = f.column(bubbleCol, "msg_bubble");
    bubble->setLeftPadding(18 * s);
    bubble->setRightPadding(18 * s);
    bubble->setTopPadding(10 * s);
    bubble->setBottomPadding(10 * s);
    bubble->setClipContentToBounds(true);
    // m_bubblesEnabled comes from the constructor; without it the bubble gets no frame handler
    // from MessageRowSizer.
    if (m_bubblesEnabled) f.layoutHandler(bubble, &MessageRowSizer::onBubbleFrameChanged);
    f.tap(bubble, &MessageTouchHandler::onBubbleTapped);

    // Made in this order, these parts stack top to bottom: sender lines, reply box, then the
    // inline row and the multi column.
    buildSenderLines(bubble);
    buildReplyBox(bubble);
    buildInlineRow(bubble);
    buildMultiColumn(bubble);
}

void MessageItemTree::buildSenderLines(Container *bubble) const {
    auto *sender = f.label(bubble, "msg_sender_in", 75, 0xFF7FBAFFu);
    // The sender name and its 4*s gap below start hidden together, so a row without a sender name
    // adds no height.
    sender->setVisible(false);
    sender->textStyle()->setFontWeight(FontWeight::Bold);
    sender->textStyle()->setTextAlign(TextAlign::Left);
    auto *senderGap = f.named<Container>(bubble, "msg_sender_in_gap");
    f.fixedHeight(senderGap, 4 * f.metrics().s);
    senderGap->setVisible(false);
    auto *forwarded = f.label(bubble, "msg_forwarded", 70);
    forwarded->setVisible(false);
    forwarded->textStyle()->setFontWeight(FontWeight::Bold);
    forwarded->textStyle()->setTextAlign(TextAlign::Left);
}

void MessageItemTree::buildReplyBox(Container *bubble) const {
    const MessageMetrics &m = f.metrics();
    const float s = m.s;
    auto *reply = f.row(bubble, "msg_reply_box");
    reply->setVisible(false);
    reply->setHorizontalAlignment(HorizontalAlignment::Fill);
    // A minimum width of 0 lets the reply box shrink with a narrow bubble instead of widening it.
    reply->setMinWidth(0);
    reply->setTopMargin(2 * s);
    reply->setBottomMargin(8 * s);
    reply->setTopPadding(m.replyPadding);
    reply->setBottomPadding(m.replyPadding);
    f.tap(reply, &MessageTouchHandler::onReplyPreviewTapped);
    auto *replyBar = f.named<Container>(reply, "msg_reply_bar");
    f.fixedWidth(replyBar, 6 * s);
    // As tall as the quote's lines beside it: a taller bar would leave an empty line under a
    // one-line quote, before the message.
    replyBar->setVerticalAlignment(VerticalAlignment::Fill);
    // This unnamed container is only the fixed 10*s space between the bar and the quote text.
    f.fixedWidth(f.named<Container>(reply, nullptr), 10 * s);
    auto *replyLabel = f.label(reply, "msg_reply_label", 65);
    replyLabel->setMultiline(true);
    replyLabel->setMaxLineCount(1000);
    replyLabel->setHorizontalAlignment(HorizontalAlignment::Fill);
    replyLabel->setVerticalAlignment(VerticalAlignment::Top);
    replyLabel->textStyle()->setTextAlign(TextAlign::Left);
    // A quota of 1 gives the quote label whatever width the bar and the gap leave in the row.
    set_quota(replyLabel, 1);
}

// A short text, its time and the status icon on one line; the time and the status ask for
// the message's menu.
void MessageItemTree::buildInlineRow(Container *bubble) const {
    const MessageMetrics &m = f.metrics();
    auto *inlineRow = f.row(bubble, "msg_inline_row");
    inlineRow->setHorizontalAlignment(HorizontalAlignment::Left);
    // The inline row starts hidden.
    inlineRow->setVisible(false);
    auto *textInline = f.label(inlineRow, "msg_text_inline", 95, 0xFFFFFFFFu);
    textInline->setHorizontalAlignment(HorizontalAlignment::Left);
    textInline->setVerticalAlignment(VerticalAlignment::Center);
    textInline->textStyle()->setTextAlign(TextAlign::Left);
    f.gapWidth(inlineRow, "msg_inline_gap", 12 * m.s);
    auto *timeInline = f.label(inlineRow, "msg_time_inline", 70, 0x99FFFFFFu);
    timeInline->setVerticalAlignment(VerticalAlignment::Center);
    timeInline->textStyle()->setTextAlign(TextAlign::Left);
    f.tap(timeInline, &MessageTouchHandler::onMenuZoneTapped);
    // The gap before the status icon starts hidden, like the icon it separates from the time.
    f.gapWidth(inlineRow, "msg_status_inline_gap", m.statusGap)->setVisible(false);
    auto *statusInline = f.image(inlineRow, "msg_status_inline", 0);
    f.square(statusInline, m.statusIcon);
    statusInline->setVerticalAlignment(VerticalAlignment::Center);
    statusInline->setVisible(false);
    f.tap(statusInline, &MessageTouchHandler::onMenuZoneTapped);
}

void MessageItemTree::buildMultiColumn(Container *bubble) const {
    // The column itself stays visible; each of its parts is hidden or shown on its own, and the
    // text label is the only part created without a setVisible(false).
    auto *multi = f.column(bubble, "msg_multi_col");
    multi->setHorizontalAlignment(HorizontalAlignment::Fill);
    buildMediaBox(multi);
    auto *mediaGap = f.named<Container>(multi, "msg_media_gap");
    // The 8*s gap under the media box starts hidden.
    f.fixedHeight(mediaGap, 8 * f.metrics().s);
    mediaGap->setVisible(false);
    buildVoiceRow(multi);
    buildFileRow(multi);

    auto *text = f.label(multi, "msg_text", 95, 0xFFFFFFFFu);
    text->setMultiline(true);
    text->setMaxLineCount(1000);
    text->setHorizontalAlignment(HorizontalAlignment::Fill);
    text->setVerticalAlignment(VerticalAlignment::Top);
    text->textStyle()->setTextAlign(TextAlign::Left);
    // The multi-line text is the only label here given link taps; the inline text is not.
    f.linkTaps(text);
    buildTextTimeRow(multi);
}

// The picture fills the box; over it lie the round video message's mask, ring track and
// ring, the play or download button, the duration badge and the progress bar.
void MessageItemTree::buildMediaBox(Container *multi) const {
    const MessageMetrics &m = f.metrics();
    const float s = m.s;
    auto *box = f.dock(multi, "msg_media_box");
    box->setVisible(false);
    box->setHorizontalAlignment(HorizontalAlignment::Fill);
    box->setVerticalAlignment(VerticalAlignment::Top);
    box->setMinWidth(0);
    box->setClipContentToBounds(true);
    f.tap(box, &MessageTouchHandler::onMediaBoxTapped);

    // Children of the box are made in drawing order: picture first, then the unreadable sign, the
    // video message layers, the button, the duration badge and the bar, each above the ones before
    // it.
    auto *img = f.image(box, "msg_media_img", 0);
    img->setVisible(false);
    img->setHorizontalAlignment(HorizontalAlignment::Fill);
    img->setVerticalAlignment(VerticalAlignment::Top);
    img->setMinWidth(0);
    // In the place of a picture that cannot be drawn (refused, broken, of a format not shown):
    // a sign and a short text in the middle of the box, which the box's taps pass through.
    auto *unreadable = f.column(box, "msg_media_unreadable");
    unreadable->setVisible(false);
    unreadable->setHorizontalAlignment(HorizontalAlignment::Fill);
    unreadable->setVerticalAlignment(VerticalAlignment::Fill);
    unreadable->setMinWidth(0);
    f.passesTouches(unreadable);
    // One spacer of quota 1 above the sign and one below it split the spare height evenly, which
    // centres the sign and its text vertically.
    f.passesTouches(f.spacer(unreadable, nullptr, 1));
    auto *sign = f.image(unreadable, "msg_media_unreadable_icon", 0);
    f.square(sign, m.videoButton);
    sign->setHorizontalAlignment(HorizontalAlignment::Center);
    f.passesTouches(sign);
    auto *say = f.label(unreadable, "msg_media_unreadable_text", 80, 0xFFB0B0B0u);
    say->setHorizontalAlignment(HorizontalAlignment::Center);
    say->setTopMargin(8 * s);
    say->textStyle()->setTextAlign(TextAlign::Center);
    f.passesTouches(say);
    f.passesTouches(f.spacer(unreadable, nullptr, 1));
    // All three layers fill the whole box and start hidden.
    for (const char *name : {"msg_video_note_mask", "msg_video_note_ring_track", "msg_video_note_ring"}) {
        auto *layer = f.image(box, name, 2);
        layer->setVisible(false);
        layer->setHorizontalAlignment(HorizontalAlignment::Fill);
        layer->setVerticalAlignment(VerticalAlignment::Fill);
        layer->setMinWidth(0);
        // qstrcmp returns 0 for equal names, so only the track and the ring get the fade-zoom load
        // effect; the mask appears without one.
        if (qstrcmp(name, "msg_video_note_mask") != 0) layer->setLoadEffect(ImageViewLoadEffect::FadeZoom);
        f.passesTouches(layer);
    }

    // The icon is 62% of the button and is inset by half the rest on each side: with b at 100, i
    // is 62 and o is 19, so the icon and the spinner sit centred in the square.
    const float b = m.videoButton, i = 0.62f * b, o = (b - i) / 2;
    auto *btn = f.absolute(box, "msg_video_btn_box");
    f.square(btn, b);
    btn->setHorizontalAlignment(HorizontalAlignment::Center);
    btn->setVerticalAlignment(VerticalAlignment::Center);
    btn->setClipContentToBounds(true);
    btn->setVisible(false);
    auto *btnBg = f.image(btn, "msg_video_btn_bg", 1);
    btnBg->setPreferredSize(b, b);
    f.place(btnBg, 0, 0);
    auto *btnIcon = f.image(btn, "msg_video_btn_icon", 0);
    btnIcon->setPreferredSize(i, i);
    f.place(btnIcon, o, o);
    auto *spinner = f.named<ActivityIndicator>(btn, "msg_video_spinner");
    spinner->setPreferredSize(i, i);
    f.place(spinner, o, o);
    spinner->setVisible(false);
    // The spinner is stopped as well as hidden, so a fresh row runs no animation.
    spinner->stop();

    auto *durBox = f.row(box, "msg_video_dur_box");
    durBox->setVisible(false);
    durBox->setHorizontalAlignment(HorizontalAlignment::Right);
    durBox->setVerticalAlignment(VerticalAlignment::Bottom);
    // On the picture's corner: the sizer moves it in from the box's when the picture is
    // letterboxed.
    durBox->setRightMargin(12 * s);
    // The 12*s margins keep the badge off the box's bottom-right corner, and clipping keeps its
    // contents inside its padding.
    durBox->setBottomMargin(12 * s);
    durBox->setLeftPadding(8 * s);
    durBox->setRightPadding(8 * s);
    durBox->setTopPadding(4 * s);
    durBox->setBottomPadding(4 * s);
    durBox->setBackground(Color::fromARGB(0x66000000u));
    durBox->setClipContentToBounds(true);
    f.label(durBox, "msg_video_dur", 70, 0xFFFFFFFFu);

    // The bar is made last among the box's children and sits at the bottom edge, over the picture.
    auto *bar = f.progress(box, "msg_video_progress", "msg_video_progress_fill", "msg_video_progress_rest");
    bar->setVerticalAlignment(VerticalAlignment::Bottom);
}

void MessageItemTree::buildVoiceRow(Container *multi) const {
    const MessageMetrics &m = f.metrics();
    auto *voice = f.row(multi, "msg_voice_row");
    voice->setVisible(false);
    voice->setHorizontalAlignment(HorizontalAlignment::Fill);
    voice->setVerticalAlignment(VerticalAlignment::Center);
    voice->setMinWidth(0);
    // Unlike the bubble's handler, the voice row's frame handler is attached whether or not
    // bubbles are enabled.
    f.layoutHandler(voice, &MessageRowSizer::onVoiceRowFrameChanged);
    f.tap(voice, &MessageTouchHandler::onVoiceRowTapped);
    f.iconBox(voice, "msg_voice_icon_box", "msg_voice_icon_bg", "msg_voice_icon", "msg_voice_spinner");
    f.gapWidth(voice, "msg_voice_icon_gap", 12 * m.s);
    auto *col = f.column(voice, "msg_voice_col");
    col->setMinWidth(0);
    col->setHorizontalAlignment(HorizontalAlignment::Fill);
    // With quota 1 the text column takes the width the icon box and the 12*s gap leave.
    set_quota(col, 1);
    auto *top = f.row(col, "msg_voice_top");
    top->setHorizontalAlignment(HorizontalAlignment::Fill);
    auto *lbl = f.label(top, "msg_voice_label", 95, 0xFFFFFFFFu);
    lbl->setHorizontalAlignment(HorizontalAlignment::Left);
    // Quota 1 lets the title take the spare width of the top line, pushing the duration to its
    // right end.
    set_quota(lbl, 1);
    auto *dur = f.label(top, "msg_voice_dur", 80, 0x99FFFFFFu);
    dur->setHorizontalAlignment(HorizontalAlignment::Right);
    dur->setLeftMargin(12 * m.s);  // apart from a title cut at the room it has
    // The time line is the row's menu area across the whole width; the rest of the row plays.
    f.timeRow(col, "msg_voice_time_row", "msg_voice_time", "msg_status_voice_gap", "msg_status_voice");
    auto *bar = f.progress(col, "msg_voice_progress", "msg_voice_progress_fill", "msg_voice_progress_rest");
    // The bar's top margin equals m.progressHeight.
    bar->setTopMargin(m.progressHeight);
}

void MessageItemTree::buildFileRow(Container *multi) const {
    auto *file = f.row(multi, "msg_file_row");
    file->setVisible(false);
    file->setHorizontalAlignment(HorizontalAlignment::Fill);
    file->setVerticalAlignment(VerticalAlignment::Center);
    file->setMinWidth(0);
    f.layoutHandler(file, &MessageRowSizer::onFileRowFrameChanged);
    auto *box = f.iconBox(file, "msg_file_icon_box", "msg_file_icon_bg", "msg_file_icon", "msg_file_spinner");
    // The icon box and the text column get separate tap handlers, onFileIconBoxTapped and
    // onFileRowTapped.
    f.tap(box, &MessageTouchHandler::onFileIconBoxTapped);
    f.gapWidth(file, "msg_file_icon_gap", 12 * f.metrics().s);
    auto *col = f.column(file, "msg_file_col");
    col->setMinWidth(0);
    col->setHorizontalAlignment(HorizontalAlignment::Fill);
    set_quota(col, 1);
    f.tap(col, &MessageTouchHandler::onFileRowTapped);
    auto *top = f.row(col, "msg_file_top");
    top->setHorizontalAlignment(HorizontalAlignment::Fill);
    auto *lbl = f.label(top, "msg_file_label", 95, 0xFFFFFFFFu);
    lbl->setHorizontalAlignment(HorizontalAlignment::Left);
    // As in the voice row, the name takes the spare width and pushes the size label right.
    set_quota(lbl, 1);
    auto *size = f.label(top, "msg_file_size", 80, 0x99FFFFFFu);
    size->setHorizontalAlignment(HorizontalAlignment::Right);
    size->setLeftMargin(12 * f.metrics().s);  // apart from a long file name cut at the room it has
    // As in the voice row, the whole time line asks for the menu; the name above it keeps a copy.
    f.timeRow(col, "msg_file_time_row", "msg_file_time", "msg_status_file_gap", "msg_status_file");
}

// A text's time line, made as the voice and file rows' are.
void MessageItemTree::buildTextTimeRow(Container *multi) const {
    // The text's time line uses the same timeRow call as the voice and file rows, with its own set
    // of names.
    f.timeRow(multi, "msg_time_row", "msg_time", "msg_status_gap", "msg_status");
}

void MessageItemTree::buildComments(Container *bubbleCol) const {
    const MessageMetrics &m = f.metrics();
    const float s = m.s;
    auto *commentsOuter = f.row(bubbleCol, "msg_comments_outer");
    commentsOuter->setVisible(false);
    commentsOuter->setMinWidth(0);
    commentsOuter->setHorizontalAlignment(HorizontalAlignment::Fill);
    // The row sits m.chipPadV below the part above it, the same space the reactions row uses.
    commentsOuter->setTopMargin(m.chipPadV);
    // These spacers repeat the outer line's pattern, quota 0 on the left and 1 on the right, with
    // the button between them.
    f.spacer(commentsOuter, "msg_comments_left_spacer", 0);
    auto *commentsBtn = f.row(commentsOuter, "msg_comments_btn");
    // Both the outer row and the button start hidden.
    commentsBtn->setVisible(false);
    commentsBtn->setClipContentToBounds(true);
    commentsBtn->setMinWidth(0);
    commentsBtn->setLeftPadding(12 * s);
    commentsBtn->setRightPadding(12 * s);
    commentsBtn->setTopPadding(m.chipPadV);
    commentsBtn->setBottomPadding(m.chipPadV);
    // This tap call also takes the name "msg_comments_tap".
    f.tap(commentsBtn, &MessageTouchHandler::onCommentsRowTapped, "msg_comments_tap");
    auto *commentsLabel = f.label(commentsBtn, "msg_comments_label", 70);
    commentsLabel->setVerticalAlignment(VerticalAlignment::Center);
    commentsLabel->textStyle()->setTextAlign(TextAlign::Center);
    f.spacer(commentsOuter, "msg_comments_right_spacer", 1);
}

void MessageItemTree::buildReactions(Container *bubbleCol) const {
    const MessageMetrics &m = f.metrics();
    const float s = m.s;
    auto *reactionsOuter = f.row(bubbleCol, "msg_reactions_outer");
    reactionsOuter->setVisible(false);
    reactionsOuter->setMinWidth(0);
    reactionsOuter->setHorizontalAlignment(HorizontalAlignment::Fill);
    reactionsOuter->setTopMargin(m.chipPadV);
    f.spacer(reactionsOuter, "msg_reactions_left_spacer", 0);
    auto *reactionsRow = f.row(reactionsOuter, "msg_reactions_row");
    reactionsRow->setMinWidth(0);
    reactionsRow->setHorizontalAlignment(HorizontalAlignment::Left);
    reactionsRow->setClipContentToBounds(true);
    // The sizer places the chips in lines (message_reaction_lines.h).
    reactionsRow->setLayout(new AbsoluteLayout());
    // All kReactionChipCount chips are made up front and hidden, so a bind only shows and fills as
    // many as it needs and makes none.
    for (int i = 0; i < kReactionChipCount; ++i) {
        // For i equal to 3 the name is "msg_reaction_chip_3". The QByteArray lives until the end
        // of the loop body, so the pointer from constData() stays valid through the f.row call.
        const QByteArray name = QStringLiteral("msg_reaction_chip_%1").arg(i).toLatin1();
        auto *chip = f.row(reactionsRow, name.constData());
        chip->setVisible(false);
        chip->setClipContentToBounds(true);
        chip->setMinWidth(0);
        chip->setLeftPadding(12 * s);
        chip->setRightPadding(12 * s);
        chip->setTopPadding(m.chipPadV);
        chip->setBottomPadding(m.chipPadV);
        // Every chip starts at position 0,0 until the sizer places it.
        f.place(chip, 0, 0);
        // Each chip's label has the same name, so that name tells labels apart only within their
        // own chip.
        auto *chipLabel = f.label(chip, "msg_reaction_chip_lbl", 70);
        chipLabel->setVerticalAlignment(VerticalAlignment::Center);
        chipLabel->textStyle()->setTextAlign(TextAlign::Center);
    }
    // The right spacer's quota of 1 takes the spare width, as in the comments row.
    f.spacer(reactionsOuter, "msg_reactions_right_spacer", 1);
}
