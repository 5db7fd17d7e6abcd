// The control tree of one message row. Every object name here is what the binding, the
// sizing and the tap handlers rely on.
#include <QString>

#include <bb/cascades/activityindicator.h>
#include <bb/cascades/color.h>
#include <bb/cascades/container.h>
#include <bb/cascades/gestures.h>
#include <bb/cascades/imageview.h>
#include <bb/cascades/label.h>
#include <bb/cascades/layouts.h>

#include "messages/message_item_provider.h"
#include "messages/message_metrics.h"
#include "messages/message_ui_helpers.h"

using namespace bb::cascades;

namespace {

using msgui::set_fresh_quota;

struct TreeBuilder {
    MessageItemProvider *provider;
    MessageMetrics m;

    template <typename T>
    T *named(Container *parent, const char *name) {
        auto *c = new T(parent);
        if (name) c->setObjectName(QString::fromLatin1(name));
        return c;
    }

    Container *column(Container *parent, const char *name) {
        auto *c = named<Container>(parent, name);
        auto *layout = new StackLayout();
        layout->setOrientation(LayoutOrientation::TopToBottom);
        c->setLayout(layout);
        return c;
    }
    Container *row(Container *parent, const char *name) {
        auto *c = named<Container>(parent, name);
        auto *layout = new StackLayout();
        layout->setOrientation(LayoutOrientation::LeftToRight);
        c->setLayout(layout);
        return c;
    }
    Container *absolute(Container *parent, const char *name) {
        auto *c = named<Container>(parent, name);
        c->setLayout(new AbsoluteLayout());
        return c;
    }
    Container *dock(Container *parent, const char *name) {
        auto *c = named<Container>(parent, name);
        c->setLayout(new DockLayout());
        return c;
    }
    Label *label(Container *parent, const char *name, float fontPercent, unsigned colour = 0) {
        auto *l = named<Label>(parent, name);
        l->setMinWidth(0);
        // Outside text (names, captions, previews) is never read as markup.
        l->setTextFormat(TextFormat::Plain);
        l->textStyle()->setFontSize(FontSize::PercentageValue);
        l->textStyle()->setFontSizeValue(fontPercent * m.f);
        if (colour) l->textStyle()->setColor(Color::fromARGB(colour));
        return l;
    }
    ImageView *image(Container *parent, const char *name, int scaling) {
        auto *i = named<ImageView>(parent, name);
        i->setScalingMethod(static_cast<ScalingMethod::Type>(scaling));
        return i;
    }
    void fixedWidth(Control *c, float w) {
        c->setPreferredWidth(w);
        c->setMinWidth(w);
        c->setMaxWidth(w);
    }
    void fixedHeight(Control *c, float h) { msgui::set_height(c, h); }
    void square(Control *c, float d) {
        fixedWidth(c, d);
        fixedHeight(c, d);
    }
    void place(Control *c, float x, float y) {
        auto *props = new AbsoluteLayoutProperties();
        props->setPositionX(x);
        props->setPositionY(y);
        c->setLayoutProperties(props);
    }
    Container *spacer(Container *parent, const char *name, float quota) {
        auto *c = named<Container>(parent, name);
        set_fresh_quota(c, quota);
        return c;
    }
    Container *gapWidth(Container *parent, const char *name, float w) {
        auto *c = named<Container>(parent, name);
        fixedWidth(c, w);
        return c;
    }
    template <typename Slot>
    TapHandler *tap(Control *c, Slot slot, const char *name = nullptr) {
        auto *handler = new TapHandler(c);
        if (name) handler->setObjectName(QString::fromLatin1(name));
        c->addGestureHandler(handler);
        QObject::connect(handler, &TapHandler::tapped, provider, slot);
        return handler;
    }
    template <typename Slot>
    void layoutHandler(Control *c, Slot slot) {
        auto *handler = new LayoutUpdateHandler(c, c);
        QObject::connect(handler, &LayoutUpdateHandler::layoutFrameChanged, provider, slot);
    }
    void passesTouches(Control *c) { c->setTouchPropagationMode(TouchPropagationMode::PassThrough); }

    // A progress bar: a track with a fill (quota 0) and the rest (quota 1).
    Container *progress(Container *parent, const char *name, const char *fill, const char *rest) {
        auto *bar = row(parent, name);
        bar->setVisible(false);
        bar->setHorizontalAlignment(HorizontalAlignment::Fill);
        fixedHeight(bar, m.progressHeight);
        bar->setClipContentToBounds(true);
        bar->setBackground(Color::fromARGB(0x33FFFFFFu));
        auto *f = named<Container>(bar, fill);
        fixedHeight(f, m.progressHeight);
        f->setBackground(Color::fromARGB(0x99FFFFFFu));
        set_fresh_quota(f, 0);
        auto *r = named<Container>(bar, rest);
        fixedHeight(r, m.progressHeight);
        r->setBackground(Color::fromARGB(0x00000000u));
        set_fresh_quota(r, 1);
        return bar;
    }

    // The rounded icon box of voice and file rows: background, icon and spinner.
    Container *iconBox(Container *parent, const char *box, const char *bg, const char *icon, const char *spinner) {
        const float v = m.iconBox, i = 0.62f * v, o = (v - i) / 2;
        auto *b = absolute(parent, box);
        square(b, v);
        b->setHorizontalAlignment(HorizontalAlignment::Left);
        b->setVerticalAlignment(VerticalAlignment::Center);
        b->setClipContentToBounds(true);
        auto *background = image(b, bg, 2);
        background->setPreferredSize(v, v);
        place(background, 0, 0);
        auto *ic = image(b, icon, 0);
        ic->setPreferredSize(i, i);
        place(ic, o, o);
        auto *sp = named<ActivityIndicator>(b, spinner);
        sp->setPreferredSize(i, i);
        place(sp, o, o);
        sp->setVisible(false);
        sp->stop();
        return b;
    }

    // Time label, status gap and status icon at the end of a voice or file row.
    // With `onlyTextTaps` the empty stretch before the time is no tap target, so a tap there
    // reaches the enclosing row; the time and the status still ask for the menu.
    Container *timeRow(Container *parent, const char *rowName, const char *time, const char *gap, const char *status,
                       bool onlyTextTaps = false) {
        auto *r = row(parent, rowName);
        r->setHorizontalAlignment(HorizontalAlignment::Fill);
        tap(r, &MessageItemProvider::onMenuZoneTapped);
        auto *stretch = spacer(r, nullptr, 1);
        if (onlyTextTaps) {
            passesTouches(r);
            passesTouches(stretch);
        }
        auto *t = label(r, time, 70, 0x99FFFFFFu);
        t->setHorizontalAlignment(HorizontalAlignment::Fill);
        t->setVerticalAlignment(VerticalAlignment::Center);
        t->textStyle()->setTextAlign(TextAlign::Right);
        auto *g = gapWidth(r, gap, m.statusGap);
        g->setVisible(false);
        auto *st = image(r, status, 0);
        square(st, m.statusIcon);
        st->setVerticalAlignment(VerticalAlignment::Center);
        st->setVisible(false);
        return r;
    }

    void build(MessageListItem *item);
    void buildMediaBox(Container *multi);
    void buildVoiceRow(Container *multi);
    void buildFileRow(Container *multi);
};

void TreeBuilder::build(MessageListItem *item) {
    const float s = m.s;
    auto *root = column(nullptr, "msg_root");
    root->setHorizontalAlignment(HorizontalAlignment::Fill);
    root->setLeftPadding(18 * s);
    root->setRightPadding(18 * s);
    root->setTopPadding(2 * s);

    auto *line = row(root, nullptr);
    line->setHorizontalAlignment(HorizontalAlignment::Fill);
    spacer(line, "msg_left_spacer", 0);

    auto *avatarCol = absolute(line, "msg_avatar_col");
    avatarCol->setMinWidth(0);
    avatarCol->setMaxWidth(m.avatar);
    avatarCol->setPreferredWidth(0);
    avatarCol->setHorizontalAlignment(HorizontalAlignment::Left);
    avatarCol->setVerticalAlignment(VerticalAlignment::Top);
    auto *avatar = absolute(avatarCol, "msg_avatar");
    avatar->setBackground(Color::fromARGB(0x00000000u));
    avatar->setPreferredSize(m.avatar, m.avatar);
    avatar->setClipContentToBounds(true);
    avatar->setVisible(false);
    tap(avatar, &MessageItemProvider::onAvatarTapped);
    auto *avatarImg = image(avatar, "msg_avatar_img", 1);
    avatarImg->setPreferredSize(m.avatar, m.avatar);
    place(avatarImg, 0, 0);
    passesTouches(avatarImg);
    auto *letter = label(avatar, "msg_avatar_letter", 240, 0xFFFFFFFFu);
    letter->textStyle()->setFontWeight(FontWeight::Bold);
    letter->textStyle()->setTextAlign(TextAlign::Center);
    square(letter, m.avatar);
    place(letter, 0, 0);
    passesTouches(letter);

    auto *avatarGap = named<Container>(line, "msg_avatar_gap");
    avatarGap->setMinWidth(0);
    avatarGap->setMaxWidth(m.avatarGap);
    avatarGap->setPreferredWidth(0);

    auto *bubbleCol = column(line, "msg_bubble_col");
    bubbleCol->setHorizontalAlignment(HorizontalAlignment::Left);

    auto *bubble = column(bubbleCol, "msg_bubble");
    bubble->setLeftPadding(18 * s);
    bubble->setRightPadding(18 * s);
    bubble->setTopPadding(10 * s);
    bubble->setBottomPadding(10 * s);
    bubble->setClipContentToBounds(true);
    if (provider->bubblesEnabled()) layoutHandler(bubble, &MessageItemProvider::onMessageBubbleLayoutFrameChanged);
    tap(bubble, &MessageItemProvider::onBubbleTapped);

    auto *sender = label(bubble, "msg_sender_in", 75, 0xFF7FBAFFu);
    sender->setVisible(false);
    sender->textStyle()->setFontWeight(FontWeight::Bold);
    sender->textStyle()->setTextAlign(TextAlign::Left);
    auto *senderGap = named<Container>(bubble, "msg_sender_in_gap");
    fixedHeight(senderGap, 4 * s);
    senderGap->setVisible(false);
    auto *forwarded = label(bubble, "msg_forwarded", 70);
    forwarded->setVisible(false);
    forwarded->textStyle()->setFontWeight(FontWeight::Bold);
    forwarded->textStyle()->setTextAlign(TextAlign::Left);

    auto *reply = row(bubble, "msg_reply_box");
    reply->setVisible(false);
    reply->setHorizontalAlignment(HorizontalAlignment::Fill);
    reply->setMinWidth(0);
    reply->setTopMargin(2 * s);
    reply->setBottomMargin(8 * s);
    reply->setTopPadding(m.replyPadding);
    reply->setBottomPadding(m.replyPadding);
    tap(reply, &MessageItemProvider::onReplyPreviewTapped);
    auto *replyBar = named<Container>(reply, "msg_reply_bar");
    fixedWidth(replyBar, 6 * s);
    replyBar->setMinHeight(m.replyBarMinHeight);
    replyBar->setVerticalAlignment(VerticalAlignment::Fill);
    fixedWidth(named<Container>(reply, nullptr), 10 * s);
    auto *replyLabel = label(reply, "msg_reply_label", 65);
    replyLabel->setMultiline(true);
    replyLabel->setMaxLineCount(1000);
    replyLabel->setHorizontalAlignment(HorizontalAlignment::Fill);
    replyLabel->setVerticalAlignment(VerticalAlignment::Top);
    replyLabel->textStyle()->setTextAlign(TextAlign::Left);
    set_fresh_quota(replyLabel, 1);

    auto *inlineRow = row(bubble, "msg_inline_row");
    inlineRow->setHorizontalAlignment(HorizontalAlignment::Left);
    inlineRow->setVisible(false);
    auto *textInline = label(inlineRow, "msg_text_inline", 95, 0xFFFFFFFFu);
    textInline->setHorizontalAlignment(HorizontalAlignment::Left);
    textInline->setVerticalAlignment(VerticalAlignment::Center);
    textInline->textStyle()->setTextAlign(TextAlign::Left);
    gapWidth(inlineRow, "msg_inline_gap", 12 * s);
    auto *timeInline = label(inlineRow, "msg_time_inline", 70, 0x99FFFFFFu);
    timeInline->setVerticalAlignment(VerticalAlignment::Center);
    timeInline->textStyle()->setTextAlign(TextAlign::Left);
    tap(timeInline, &MessageItemProvider::onMenuZoneTapped);
    gapWidth(inlineRow, "msg_status_inline_gap", m.statusGap)->setVisible(false);
    auto *statusInline = image(inlineRow, "msg_status_inline", 0);
    square(statusInline, m.statusIcon);
    statusInline->setVerticalAlignment(VerticalAlignment::Center);
    statusInline->setVisible(false);
    tap(statusInline, &MessageItemProvider::onMenuZoneTapped);

    auto *multi = column(bubble, "msg_multi_col");
    multi->setHorizontalAlignment(HorizontalAlignment::Fill);
    buildMediaBox(multi);
    auto *mediaGap = named<Container>(multi, "msg_media_gap");
    fixedHeight(mediaGap, 8 * s);
    mediaGap->setVisible(false);
    buildVoiceRow(multi);
    buildFileRow(multi);

    auto *text = label(multi, "msg_text", 95, 0xFFFFFFFFu);
    text->setMultiline(true);
    text->setMaxLineCount(1000);
    text->setHorizontalAlignment(HorizontalAlignment::Fill);
    text->setVerticalAlignment(VerticalAlignment::Top);
    text->textStyle()->setTextAlign(TextAlign::Left);
    QObject::connect(text, &Label::linkActivated, provider, &MessageItemProvider::onMessageLinkActivated);

    auto *timeRowC = row(multi, "msg_time_row");
    timeRowC->setHorizontalAlignment(HorizontalAlignment::Fill);
    tap(timeRowC, &MessageItemProvider::onMenuZoneTapped);
    spacer(timeRowC, nullptr, 1);
    auto *time = label(timeRowC, "msg_time", 70, 0x99FFFFFFu);
    time->setHorizontalAlignment(HorizontalAlignment::Fill);
    time->setVerticalAlignment(VerticalAlignment::Center);
    time->textStyle()->setTextAlign(TextAlign::Right);
    gapWidth(timeRowC, "msg_status_gap", m.statusGap)->setVisible(false);
    auto *status = image(timeRowC, "msg_status", 0);
    square(status, m.statusIcon);
    status->setVerticalAlignment(VerticalAlignment::Center);
    status->setVisible(false);

    auto *commentsOuter = row(bubbleCol, "msg_comments_outer");
    commentsOuter->setVisible(false);
    commentsOuter->setMinWidth(0);
    commentsOuter->setHorizontalAlignment(HorizontalAlignment::Fill);
    commentsOuter->setTopMargin(m.chipPadV);
    spacer(commentsOuter, "msg_comments_left_spacer", 0);
    auto *commentsBtn = row(commentsOuter, "msg_comments_btn");
    commentsBtn->setVisible(false);
    commentsBtn->setClipContentToBounds(true);
    commentsBtn->setMinWidth(0);
    commentsBtn->setLeftPadding(12 * s);
    commentsBtn->setRightPadding(12 * s);
    commentsBtn->setTopPadding(m.chipPadV);
    commentsBtn->setBottomPadding(m.chipPadV);
    tap(commentsBtn, &MessageItemProvider::onCommentsRowTapped, "msg_comments_tap");
    auto *commentsLabel = label(commentsBtn, "msg_comments_label", 70);
    commentsLabel->setVerticalAlignment(VerticalAlignment::Center);
    commentsLabel->textStyle()->setTextAlign(TextAlign::Center);
    spacer(commentsOuter, "msg_comments_right_spacer", 1);

    auto *reactionsOuter = row(bubbleCol, "msg_reactions_outer");
    reactionsOuter->setVisible(false);
    reactionsOuter->setMinWidth(0);
    reactionsOuter->setHorizontalAlignment(HorizontalAlignment::Fill);
    reactionsOuter->setTopMargin(m.chipPadV);
    spacer(reactionsOuter, "msg_reactions_left_spacer", 0);
    auto *reactionsRow = row(reactionsOuter, "msg_reactions_row");
    reactionsRow->setMinWidth(0);
    reactionsRow->setHorizontalAlignment(HorizontalAlignment::Left);
    reactionsRow->setClipContentToBounds(true);
    for (int i = 0; i < kReactionChipCount; ++i) {
        const QByteArray name = QStringLiteral("msg_reaction_chip_%1").arg(i).toLatin1();
        auto *chip = row(reactionsRow, name.constData());
        chip->setVisible(false);
        chip->setClipContentToBounds(true);
        chip->setMinWidth(0);
        chip->setLeftPadding(12 * s);
        chip->setRightPadding(12 * s);
        chip->setTopPadding(m.chipPadV);
        chip->setBottomPadding(m.chipPadV);
        chip->setRightMargin(10 * s);
        auto *chipLabel = label(chip, "msg_reaction_chip_lbl", 70);
        chipLabel->setVerticalAlignment(VerticalAlignment::Center);
        chipLabel->textStyle()->setTextAlign(TextAlign::Center);
    }
    spacer(reactionsOuter, "msg_reactions_right_spacer", 1);

    spacer(line, "msg_right_spacer", 1);
    fixedHeight(named<Container>(root, nullptr), 10 * s);

    item->setContent(root);
}

void TreeBuilder::buildMediaBox(Container *multi) {
    const float s = m.s;
    auto *box = dock(multi, "msg_media_box");
    box->setVisible(false);
    box->setHorizontalAlignment(HorizontalAlignment::Fill);
    box->setVerticalAlignment(VerticalAlignment::Top);
    box->setMinWidth(0);
    box->setClipContentToBounds(true);
    tap(box, &MessageItemProvider::onMediaBoxTapped);

    auto *img = image(box, "msg_media_img", 0);
    img->setVisible(false);
    img->setHorizontalAlignment(HorizontalAlignment::Fill);
    img->setVerticalAlignment(VerticalAlignment::Top);
    img->setMinWidth(0);
    for (const char *name : {"msg_video_note_mask", "msg_video_note_ring_track", "msg_video_note_ring"}) {
        auto *layer = image(box, name, 2);
        layer->setVisible(false);
        layer->setHorizontalAlignment(HorizontalAlignment::Fill);
        layer->setVerticalAlignment(VerticalAlignment::Fill);
        layer->setMinWidth(0);
        if (qstrcmp(name, "msg_video_note_mask") != 0) layer->setLoadEffect(ImageViewLoadEffect::FadeZoom);
        passesTouches(layer);
    }

    const float b = m.videoButton, i = 0.62f * b, o = (b - i) / 2;
    auto *btn = absolute(box, "msg_video_btn_box");
    square(btn, b);
    btn->setHorizontalAlignment(HorizontalAlignment::Center);
    btn->setVerticalAlignment(VerticalAlignment::Center);
    btn->setClipContentToBounds(true);
    btn->setVisible(false);
    auto *btnBg = image(btn, "msg_video_btn_bg", 1);
    btnBg->setPreferredSize(b, b);
    place(btnBg, 0, 0);
    auto *btnIcon = image(btn, "msg_video_btn_icon", 0);
    btnIcon->setPreferredSize(i, i);
    place(btnIcon, o, o);
    auto *spinner = named<ActivityIndicator>(btn, "msg_video_spinner");
    spinner->setPreferredSize(i, i);
    place(spinner, o, o);
    spinner->setVisible(false);
    spinner->stop();

    auto *durBox = row(box, "msg_video_dur_box");
    durBox->setVisible(false);
    durBox->setHorizontalAlignment(HorizontalAlignment::Right);
    durBox->setVerticalAlignment(VerticalAlignment::Bottom);
    durBox->setRightMargin(12 * s);
    durBox->setBottomMargin(12 * s);
    durBox->setLeftPadding(8 * s);
    durBox->setRightPadding(8 * s);
    durBox->setTopPadding(4 * s);
    durBox->setBottomPadding(4 * s);
    durBox->setBackground(Color::fromARGB(0x66000000u));
    durBox->setClipContentToBounds(true);
    label(durBox, "msg_video_dur", 70, 0xFFFFFFFFu);

    auto *bar = progress(box, "msg_video_progress", "msg_video_progress_fill", "msg_video_progress_rest");
    bar->setVerticalAlignment(VerticalAlignment::Bottom);
}

void TreeBuilder::buildVoiceRow(Container *multi) {
    auto *voice = row(multi, "msg_voice_row");
    voice->setVisible(false);
    voice->setHorizontalAlignment(HorizontalAlignment::Fill);
    voice->setVerticalAlignment(VerticalAlignment::Center);
    voice->setMinWidth(0);
    layoutHandler(voice, &MessageItemProvider::onVoiceRowLayoutFrameChanged);
    tap(voice, &MessageItemProvider::onVoiceRowTapped);
    iconBox(voice, "msg_voice_icon_box", "msg_voice_icon_bg", "msg_voice_icon", "msg_voice_spinner");
    gapWidth(voice, "msg_voice_icon_gap", 12 * m.s);
    auto *col = column(voice, "msg_voice_col");
    col->setMinWidth(0);
    col->setHorizontalAlignment(HorizontalAlignment::Fill);
    set_fresh_quota(col, 1);
    auto *top = row(col, "msg_voice_top");
    top->setHorizontalAlignment(HorizontalAlignment::Fill);
    auto *lbl = label(top, "msg_voice_label", 95, 0xFFFFFFFFu);
    lbl->setHorizontalAlignment(HorizontalAlignment::Left);
    set_fresh_quota(lbl, 1);
    auto *dur = label(top, "msg_voice_dur", 80, 0x99FFFFFFu);
    dur->setHorizontalAlignment(HorizontalAlignment::Right);
    // The time line runs through the middle of the row: its empty part plays and pauses.
    timeRow(col, "msg_voice_time_row", "msg_voice_time", "msg_status_voice_gap", "msg_status_voice", true);
    auto *bar = progress(col, "msg_voice_progress", "msg_voice_progress_fill", "msg_voice_progress_rest");
    bar->setTopMargin(m.progressHeight);
}

void TreeBuilder::buildFileRow(Container *multi) {
    auto *file = row(multi, "msg_file_row");
    file->setVisible(false);
    file->setHorizontalAlignment(HorizontalAlignment::Fill);
    file->setVerticalAlignment(VerticalAlignment::Center);
    file->setMinWidth(0);
    layoutHandler(file, &MessageItemProvider::onFileRowLayoutFrameChanged);
    auto *box = iconBox(file, "msg_file_icon_box", "msg_file_icon_bg", "msg_file_icon", "msg_file_spinner");
    tap(box, &MessageItemProvider::onFileIconBoxTapped);
    gapWidth(file, "msg_file_icon_gap", 12 * m.s);
    auto *col = column(file, "msg_file_col");
    col->setMinWidth(0);
    col->setHorizontalAlignment(HorizontalAlignment::Fill);
    set_fresh_quota(col, 1);
    tap(col, &MessageItemProvider::onFileRowTapped);
    auto *top = row(col, "msg_file_top");
    top->setHorizontalAlignment(HorizontalAlignment::Fill);
    auto *lbl = label(top, "msg_file_label", 95, 0xFFFFFFFFu);
    lbl->setHorizontalAlignment(HorizontalAlignment::Left);
    set_fresh_quota(lbl, 1);
    auto *size = label(top, "msg_file_size", 80, 0x99FFFFFFu);
    size->setHorizontalAlignment(HorizontalAlignment::Right);
    // As in the voice row, the time line's empty part belongs to the row: a tap there keeps a
    // copy of the file; only the time and the status ask for the menu.
    timeRow(col, "msg_file_time_row", "msg_file_time", "msg_status_file_gap", "msg_status_file", true);
}

}  // namespace

void MessageItemProvider::buildTree(MessageListItem *item) {
    TreeBuilder builder{this, message_metrics(m_uiScale)};
    builder.build(item);
    item->controls = MessageItemControls::findIn(item);
}
