// The chat page's construction. Sizes follow chat_screen_metrics(); colours follow the look
// at construction and again in applyLook().
#include "conversation/chat_screen.h"
#include "ui_kit/layout_helpers.h"

#include "conversation/chat_screen_metrics.h"
#include "conversation/composer/composer_metrics.h"
#include "conversation/jump_button_backing.h"
#include "ui_kit/look.h"
#include "ui_kit/message_list_values.h"

#include <bb/cascades/color.h>
#include <bb/cascades/container.h>
#include <bb/cascades/datamodel.h>
#include <bb/cascades/gestures.h>
#include <bb/cascades/imageview.h>
#include <bb/cascades/label.h>
#include <bb/cascades/layouts.h>
#include <bb/cascades/listview.h>

#include <QDir>
#include <cmath>

using namespace bb::cascades;

namespace {

// The avatar letter and the selection count are white in both themes.
constexpr unsigned kWhite = 0xFFFFFFFF;
// Alpha zero, fully transparent: the starting background of the avatar box, the jump button and
// the video-note overlay.
constexpr unsigned kClear = 0x00000000;
// The "Join to comment" text.
constexpr unsigned kBlue = 0xFF2B7CFF;

// An empty container that only holds a width; callers ignore the returned pointer.
Container *spacer(Container *parent, float width) {
    auto *space = new Container(parent);
    space->setPreferredWidth(width);
    return space;
}

// A single-line label that may shrink to nothing; texts shown here come from outside.
Label *line_label(Container *parent, const QString &text, float fontPercent) {
    auto *label = new Label(parent);
    label->setText(text);
    // Plain format: markup in a chat title or a message preview is shown as typed.
    label->setTextFormat(TextFormat::Plain);
    label->setMultiline(false);
    label->setMinWidth(0);
    // The size is a percentage of the default, so 95 draws at 95% of it.
    label->textStyle()->setFontSize(FontSize::PercentageValue);
    label->textStyle()->setFontSizeValue(fontPercent);
    return label;
}

// An icon button of the header made as wide as its side: the icon keeps its place in the
// middle.
void narrow_icon_button(Container *button, float width, float H) {
    // Both the button and its image take the given width; a button without an ImageView gets only
    // the width.
    button->setPreferredWidth(width);
    if (auto *image = button->findChild<ImageView *>()) {
        image->setPreferredWidth(width);
        // The image sits at x 0 and 4% of H from the top: H=100 gives y=(100-92)/2=4.
        set_position(image, 0, (H - 0.92f * H) / 2);
    }
}

}  // namespace

// The builders run in the screen's top-to-bottom order, each adding its part to the stacked
// chatScreen: header, selection bar, pinned panel, message area, join bar.
ChatScreen::ChatScreen(const Look &look, const QString &appDir) : m_appDir(appDir) {
    chatScreen = new Container();
    chatScreen->setObjectName(QStringLiteral("chat_screen"));
    chatScreen->setLayout(stack_layout(LayoutOrientation::TopToBottom));
    buildHeader(look);
    buildSelectionBar(look);
    buildPinnedPanel(look);
    buildMessageArea(look);
    buildJoinBar(look);
    // The page starts hidden; applyLook comes last, so every colour lands on controls that already
    // exist.
    chatScreen->setVisible(false);
    applyLook(look);
}

void ChatScreen::buildHeader(const Look &look) {
    // Each builder asks chat_screen_metrics for its sizes at the look's scale; m.H is used here as
    // the header row's height and the avatar's side.
    const ChatScreenMetrics m = chat_screen_metrics(look.uiScale());
    chatHeaderBar = look.makeHeaderBar();
    chatHeaderBar->setObjectName(QStringLiteral("chat_header"));
    chatScreen->add(chatHeaderBar);

    TapHandler *tap = nullptr;
    // makeIconButton hands back the button's tap handler through the out-parameter, kept as
    // backTap.
    backButton = look.makeIconButton(back_icon_path(), &tap);
    backButton->setObjectName(QStringLiteral("chat_back"));
    backTap = tap;
    narrow_icon_button(backButton, m.sideButton, m.H);
    chatHeaderBar->add(backButton);
    spacer(chatHeaderBar, m.backSpacer);

    avatarButton = new Container(chatHeaderBar);
    avatarButton->setObjectName(QStringLiteral("chat_avatar_button"));
    // Absolute layout with the avatar box at 0,0; the button itself only carries the tap.
    avatarButton->setLayout(new AbsoluteLayout());
    avatarButton->setPreferredSize(m.H, m.H);
    avatarTap = new TapHandler(avatarButton);
    avatarButton->addGestureHandler(avatarTap);
    chatAvatarBox = new Container(avatarButton);
    chatAvatarBox->setObjectName(QStringLiteral("chat_avatar_box"));
    // A dock layout lets the picture and the letter overlap in the same square, and clipping keeps
    // a larger picture inside it.
    chatAvatarBox->setLayout(new DockLayout());
    chatAvatarBox->setBackground(Color::fromARGB(kClear));
    chatAvatarBox->setPreferredSize(m.H, m.H);
    chatAvatarBox->setClipContentToBounds(true);
    set_position(chatAvatarBox, 0, 0);
    chatAvatarImage = new ImageView(chatAvatarBox);
    chatAvatarImage->setObjectName(QStringLiteral("chat_avatar_image"));
    chatAvatarImage->setPreferredSize(m.H, m.H);
    // Fill stretches the picture to the square, whatever its proportions.
    chatAvatarImage->setScalingMethod(ScalingMethod::Fill);
    chatAvatarImage->setHorizontalAlignment(HorizontalAlignment::Fill);
    chatAvatarImage->setVerticalAlignment(VerticalAlignment::Fill);
    chatAvatarLetter = line_label(chatAvatarBox, QString(), m.letterFont);
    chatAvatarLetter->setObjectName(QStringLiteral("chat_avatar_letter"));
    chatAvatarLetter->textStyle()->setColor(Color::fromARGB(kWhite));
    chatAvatarLetter->textStyle()->setFontWeight(FontWeight::Bold);
    chatAvatarLetter->textStyle()->setTextAlign(TextAlign::Center);
    // Minimum, maximum and preferred size are all H, so the letter's label is exactly the square
    // and its centred text sits in the middle.
    chatAvatarLetter->setPreferredSize(m.H, m.H);
    chatAvatarLetter->setMinWidth(m.H);
    chatAvatarLetter->setMaxWidth(m.H);
    chatAvatarLetter->setMinHeight(m.H);
    chatAvatarLetter->setMaxHeight(m.H);
    chatAvatarLetter->setHorizontalAlignment(HorizontalAlignment::Center);
    chatAvatarLetter->setVerticalAlignment(VerticalAlignment::Center);
    spacer(chatHeaderBar, m.avatarSpacer);

    // Quota 1 gives the title column the width left between the avatar and the right-hand buttons;
    // a minimum width of 0 lets a long title shrink instead of pushing them off.
    auto *titleColumn = new Container(chatHeaderBar);
    titleColumn->setLayout(stack_layout(LayoutOrientation::TopToBottom));
    set_quota(titleColumn, 1);
    titleColumn->setHorizontalAlignment(HorizontalAlignment::Fill);
    titleColumn->setVerticalAlignment(VerticalAlignment::Center);
    titleColumn->setMinWidth(0);
    chatTitleLabel = line_label(titleColumn, QStringLiteral("Chat"), m.titleFont);
    chatTitleLabel->setObjectName(QStringLiteral("chat_title"));
    chatTitleLabel->textStyle()->setFontWeight(FontWeight::Bold);
    chatTitleLabel->setHorizontalAlignment(HorizontalAlignment::Fill);
    chatSubtitleLabel = line_label(titleColumn, QString(), m.subtitleFont);
    chatSubtitleLabel->setObjectName(QStringLiteral("chat_subtitle"));
    chatSubtitleLabel->setHorizontalAlignment(HorizontalAlignment::Fill);
    // Hidden until ChatHeader::updateSubtitle has text for it.
    chatSubtitleLabel->setVisible(false);

    // Reset so that callTap cannot keep the back button's handler if none is written.
    tap = nullptr;
    callButton = look.makeIconButton(QStringLiteral("assets/osicons/call/icon_phone_ongoing.png"), &tap);
    callButton->setObjectName(QStringLiteral("chat_call"));
    callTap = tap;
    callIcon = callButton->findChild<ImageView *>();
    narrow_icon_button(callButton, m.sideButton, m.H);
    callButton->setVisible(false);
    chatHeaderBar->add(callButton);

    // The three dots keep their pixel size at every scale, centred in their button.
    overflowButton = new Container(chatHeaderBar);
    overflowButton->setObjectName(QStringLiteral("chat_overflow"));
    overflowButton->setLayout(new AbsoluteLayout());
    // The same width as the back and call buttons (sideButton), at the full header height.
    overflowButton->setPreferredSize(m.sideButton, m.H);
    overflowTap = new TapHandler(overflowButton);
    overflowButton->addGestureHandler(overflowTap);
    overflowDots = new Container(overflowButton);
    overflowDots->setLayout(new AbsoluteLayout());
    overflowDots->setPreferredSize(7, 33);
    // The 7-by-33 block of dots is centred in the button: sideButton=60 and H=80 give x=26.5,
    // y=23.5.
    set_position(overflowDots, (m.sideButton - 7) / 2, (m.H - 33) / 2);
    // Three 7-pixel dots at y 0, 13 and 26 leave 6-pixel gaps, the last ending at 33.
    for (int y : {0, 13, 26}) {
        auto *dot = new Container(overflowDots);
        dot->setPreferredSize(7, 7);
        set_position(dot, 0, y);
    }
}

void ChatScreen::buildSelectionBar(const Look &look) {
    const ChatScreenMetrics m = chat_screen_metrics(look.uiScale());
    // The same height as the header (m.H), stacked right after it and hidden; selectionBarControls
    // hands out both bars together.
    selectionBar = new Container();
    selectionBar->setObjectName(QStringLiteral("chat_selection_bar"));
    selectionBar->setLayout(stack_layout(LayoutOrientation::LeftToRight));
    selectionBar->setPreferredHeight(m.H);
    selectionBar->setHorizontalAlignment(HorizontalAlignment::Fill);
    chatScreen->add(selectionBar);
    TapHandler *tap = nullptr;
    // The cancel button is added as made; only its tap handler is kept, as selectionCancelTap.
    selectionBar->add(look.makeIconButton(QStringLiteral("assets/osicons/ic_cancel.png"), &tap));
    selectionCancelTap = tap;
    selectionCountLabel = line_label(selectionBar, QStringLiteral("0 selected"), m.countFont);
    selectionCountLabel->textStyle()->setColor(Color::fromARGB(kWhite));
    selectionCountLabel->textStyle()->setFontWeight(FontWeight::Bold);
    selectionCountLabel->setVerticalAlignment(VerticalAlignment::Center);
    // Quota 1 lets the count take the free width, pushing the three buttons to the right edge.
    set_quota(selectionCountLabel, 1);
    // No tap handlers are asked for these three; they are kept as buttons and reach the selection
    // through selectionBarControls.
    selectionReplyButton = look.makeIconButton(QStringLiteral("assets/osicons/ic_reply_all.png"), nullptr);
    selectionDeleteButton = look.makeIconButton(QStringLiteral("assets/osicons/ic_delete.png"), nullptr);
    selectionForwardButton = look.makeIconButton(QStringLiteral("assets/osicons/ic_forward.png"), nullptr);
    selectionBar->add(selectionReplyButton);
    selectionBar->add(selectionDeleteButton);
    selectionBar->add(selectionForwardButton);
    selectionBar->setVisible(false);
}

void ChatScreen::buildPinnedPanel(const Look &look) {
    const ChatScreenMetrics m = chat_screen_metrics(look.uiScale());
    // The panel's one-row height, kept in pinnedBaseHeight; preferred, minimum and maximum height
    // are all set to it, so the panel is exactly that tall.
    pinnedBaseHeight = m.PH;
    pinnedPanel = new Container();
    pinnedPanel->setObjectName(QStringLiteral("chat_pinned_panel"));
    pinnedPanel->setLayout(stack_layout(LayoutOrientation::TopToBottom));
    pinnedPanel->setPreferredHeight(m.PH);
    pinnedPanel->setMinHeight(m.PH);
    pinnedPanel->setMaxHeight(m.PH);
    pinnedPanel->setHorizontalAlignment(HorizontalAlignment::Fill);
    chatScreen->add(pinnedPanel);

    pinnedHeaderRow = new Container(pinnedPanel);
    pinnedHeaderRow->setLayout(stack_layout(LayoutOrientation::LeftToRight));
    pinnedHeaderRow->setPreferredHeight(m.PH);
    pinnedHeaderRow->setMinHeight(m.PH);
    pinnedHeaderRow->setMaxHeight(m.PH);
    pinnedHeaderRow->setLeftPadding(m.pinnedPadding);
    pinnedHeaderRow->setRightPadding(m.pinnedPadding);
    pinnedHeaderRow->setHorizontalAlignment(HorizontalAlignment::Fill);
    // Clipping keeps a two-line preview from drawing past the fixed-height row.
    pinnedHeaderRow->setClipContentToBounds(true);
    pinnedHeaderLabel = line_label(pinnedHeaderRow, QString(), m.pinnedFont);
    pinnedHeaderLabel->setObjectName(QStringLiteral("pinned_header_label"));
    // Unlike the other line_label uses, the preview may wrap, to two lines at most.
    pinnedHeaderLabel->setMultiline(true);
    pinnedHeaderLabel->setMaxLineCount(2);
    pinnedHeaderLabel->textStyle()->setTextAlign(TextAlign::Left);
    // At most the row's height, centred in it like the expand button: a one-line preview sits
    // in the middle of the row, not at its top.
    pinnedHeaderLabel->setMaxHeight(m.PH);
    pinnedHeaderLabel->setHorizontalAlignment(HorizontalAlignment::Fill);
    pinnedHeaderLabel->setVerticalAlignment(VerticalAlignment::Center);
    set_quota(pinnedHeaderLabel, 1);
    pinnedHeaderTap = new TapHandler(pinnedHeaderLabel);
    pinnedHeaderLabel->addGestureHandler(pinnedHeaderTap);
    // A gap of 8 × m.s between the preview and the expand button.
    spacer(pinnedHeaderRow, 8 * m.s);
    auto *expand = new Container(pinnedHeaderRow);
    expand->setObjectName(QStringLiteral("pinned_expand"));
    // The expand button is a PH square, as high as the row and centred in it.
    expand->setLayout(new AbsoluteLayout());
    expand->setPreferredSize(m.PH, m.PH);
    expand->setVerticalAlignment(VerticalAlignment::Center);
    pinnedExpandTap = new TapHandler(expand);
    expand->addGestureHandler(pinnedExpandTap);
    auto *expandImage = new ImageView(expand);
    expandImage->setPreferredSize(m.expandSide, m.expandSide);
    // Centred in the PH square: PH=80 and expandSide=40 put it at 20, 20.
    set_position(expandImage, (m.PH - m.expandSide) / 2, (m.PH - m.expandSide) / 2);
    // The icon is drawn larger than the button at every scale: it is fitted into its square.
    expandImage->setScalingMethod(ScalingMethod::AspectFit);
    // The icon path is resolved against the application directory given to the constructor.
    expandImage->setImageSource(QUrl::fromLocalFile(QDir(m_appDir).absoluteFilePath("assets/osicons/expand.png")));

    pinnedDivider = new Container(pinnedPanel);
    pinnedDivider->setObjectName(QStringLiteral("pinned_divider"));
    pinnedDivider->setHorizontalAlignment(HorizontalAlignment::Fill);
    // Exactly one pixel high, and hidden at first like the list below it.
    pinnedDivider->setPreferredHeight(1);
    pinnedDivider->setMinHeight(1);
    pinnedDivider->setMaxHeight(1);
    pinnedDivider->setVisible(false);

    // The pinned list gets its own ArrayDataModel and is added after the divider, so it sits below
    // the header row.
    pinnedList = new ListView();
    pinnedList->setObjectName(QStringLiteral("pinned_list"));
    pinnedList->setDataModel(new ArrayDataModel());
    pinnedList->setVisible(false);
    pinnedPanel->add(pinnedList);
    pinnedPanel->setVisible(false);
}

void ChatScreen::buildMessageArea(const Look &look) {
    const ChatScreenMetrics m = chat_screen_metrics(look.uiScale());
    messagesStack = new Container();
    messagesStack->setObjectName(QStringLiteral("chat_messages_stack"));
    // A dock layout stacks the list, the jump button and the video-note overlay over one another;
    // quota 1 gives the stack the height left between the bars.
    messagesStack->setLayout(new DockLayout());
    set_quota(messagesStack, 1);
    messagesStack->setHorizontalAlignment(HorizontalAlignment::Fill);
    messagesStack->setVerticalAlignment(VerticalAlignment::Fill);
    chatScreen->add(messagesStack);

    messagesList = new ListView();
    messagesList->setObjectName(QStringLiteral("messages_list"));
    messagesModel = new ArrayDataModel();
    messagesList->setDataModel(messagesModel);  // the list view owns its model
    // The values the item provider reads on every bind, in their starting state.
    set_message_list_start_values(messagesList, look.darkTheme());
    set_quota(messagesList, 1);
    messagesList->setHorizontalAlignment(HorizontalAlignment::Fill);
    messagesList->setVerticalAlignment(VerticalAlignment::Fill);
    // With the Beginning policy, a list already at its first item stays there when items are
    // added.
    messagesList->setStickToEdgePolicy(ListViewStickToEdgePolicy::Beginning);
    // The scroll state handler is created on the list and kept for whoever follows its scrolling.
    messageListScrollHandler = new ListScrollStateHandler(messagesList);
    messagesStack->add(messagesList);

    jumpToBottomButton = new Container(messagesStack);
    jumpToBottomButton->setObjectName(QStringLiteral("jump_bottom_btn"));
    jumpToBottomButton->setLayout(new AbsoluteLayout());
    jumpToBottomButton->setPreferredSize(m.J, m.J);
    jumpToBottomButton->setBackground(Color::fromARGB(kClear));
    // Docked at the bottom-right corner of the stack, M in from both edges.
    jumpToBottomButton->setHorizontalAlignment(HorizontalAlignment::Right);
    jumpToBottomButton->setVerticalAlignment(VerticalAlignment::Bottom);
    jumpToBottomButton->setRightMargin(m.M);
    jumpToBottomButton->setBottomMargin(m.M);
    jumpTap = new TapHandler(jumpToBottomButton);
    jumpToBottomButton->addGestureHandler(jumpTap);
    // Under the arrow, an opaque disc keeps it readable over the messages it floats on.
    jumpBottomBacking = new ImageView(jumpToBottomButton);
    jumpBottomBacking->setObjectName(QStringLiteral("jump_bottom_backing"));
    jumpBottomBacking->setPreferredSize(m.J, m.J);
    set_position(jumpBottomBacking, 0, 0);
    // No scaling: the backing is drawn at its own pixel size, so applyLook makes its PNG
    // m_jumpSide pixels square.
    jumpBottomBacking->setScalingMethod(ScalingMethod::None);
    // J rounded to whole pixels for that PNG: J=67.5 gives 68.
    m_jumpSide = static_cast<int>(std::lround(m.J));
    jumpBottomIcon = new ImageView(jumpToBottomButton);
    jumpBottomIcon->setObjectName(QStringLiteral("jump_bottom_icon"));
    // The arrow is three quarters of J and centred: J=80 gives a 60-pixel icon at 10, 10.
    jumpBottomIcon->setPreferredSize(0.75f * m.J, 0.75f * m.J);
    set_position(jumpBottomIcon, (m.J - 0.75f * m.J) / 2, (m.J - 0.75f * m.J) / 2);
    jumpBottomIcon->setScalingMethod(ScalingMethod::None);
    // Hidden at first; setJumpToBottomVisible shows it.
    jumpToBottomButton->setVisible(false);

    videoNoteOverlayRoot = new Container(messagesStack);
    videoNoteOverlayRoot->setObjectName(QStringLiteral("video_note_overlay_root"));
    videoNoteOverlayRoot->setLayout(new AbsoluteLayout());
    videoNoteOverlayRoot->setHorizontalAlignment(HorizontalAlignment::Fill);
    videoNoteOverlayRoot->setVerticalAlignment(VerticalAlignment::Fill);
    // Transparent and clipped, so only the note inside shows.
    videoNoteOverlayRoot->setBackground(Color::fromARGB(kClear));
    videoNoteOverlayRoot->setClipContentToBounds(true);
    // Pass-through on the root and on the box lets touches reach the list below the overlay.
    videoNoteOverlayRoot->setTouchPropagationMode(TouchPropagationMode::PassThrough);
    videoNoteOverlayBox = new Container(videoNoteOverlayRoot);
    videoNoteOverlayBox->setObjectName(QStringLiteral("video_note_overlay_box"));
    videoNoteOverlayBox->setLayout(new DockLayout());
    videoNoteOverlayBox->setBackground(Color::fromARGB(kClear));
    videoNoteOverlayBox->setClipContentToBounds(true);
    videoNoteOverlayBox->setTouchPropagationMode(TouchPropagationMode::PassThrough);
    set_position(videoNoteOverlayBox, 0, 0);
    // The mask keeps its proportions inside the box.
    videoNoteOverlayMask = new ImageView(videoNoteOverlayBox);
    videoNoteOverlayMask->setObjectName(QStringLiteral("video_note_overlay_mask"));
    videoNoteOverlayMask->setScalingMethod(ScalingMethod::AspectFit);
    videoNoteOverlayMask->setHorizontalAlignment(HorizontalAlignment::Fill);
    videoNoteOverlayMask->setVerticalAlignment(VerticalAlignment::Fill);
    videoNoteOverlayBox->setVisible(false);
    videoNoteOverlayRoot->setVisible(false);
}

void ChatScreen::buildJoinBar(const Look &look) {
    // It stands where the composer row would: as high as the row's square buttons.
    const float B = composer_metrics(look.uiScale()).B;
    joinToCommentBar = new Container();
    joinToCommentBar->setObjectName(QStringLiteral("composer_join_to_comment"));
    joinToCommentBar->setLayout(stack_layout(LayoutOrientation::LeftToRight));
    joinToCommentBar->setHorizontalAlignment(HorizontalAlignment::Fill);
    joinToCommentBar->setPreferredHeight(B);
    joinToCommentBar->setMinHeight(B);
    joinToCommentBar->setMaxHeight(B);
    // Fixed 18-pixel side paddings, not scaled with the look.
    joinToCommentBar->setLeftPadding(18);
    joinToCommentBar->setRightPadding(18);
    joinTap = new TapHandler(joinToCommentBar);
    joinToCommentBar->addGestureHandler(joinTap);
    // The label fills the bar and centres its text; its colour is fixed, not taken from the theme.
    m_joinLabel = line_label(joinToCommentBar, QStringLiteral("Join to comment"), 95);
    m_joinLabel->textStyle()->setFontWeight(FontWeight::Bold);
    m_joinLabel->textStyle()->setTextAlign(TextAlign::Center);
    m_joinLabel->textStyle()->setColor(Color::fromARGB(kBlue));
    m_joinLabel->setHorizontalAlignment(HorizontalAlignment::Fill);
    m_joinLabel->setVerticalAlignment(VerticalAlignment::Center);
    set_quota(m_joinLabel, 1);
    joinToCommentBar->setVisible(false);
    // Added last, so the bar sits under the message area at the foot of the page.
    chatScreen->add(joinToCommentBar);
}

// Sets every colour and image that depends on the theme; each control is null-checked, so this can
// run again when the look changes.
void ChatScreen::applyLook(const Look &look) {
    const Color bar = Color::fromARGB(look.color(ThemeRole::Bar));
    const Color text = Color::fromARGB(look.color(ThemeRole::Text));
    if (chatHeaderBar) chatHeaderBar->setBackground(bar);
    if (chatTitleLabel) chatTitleLabel->textStyle()->setColor(text);
    if (chatSubtitleLabel) chatSubtitleLabel->textStyle()->setColor(Color::fromARGB(look.color(ThemeRole::Subtle)));
    // Each dot takes the title's text colour.
    if (overflowDots)
        for (Container *dot : overflowDots->findChildren<Container *>()) dot->setBackground(text);
    // The selection bar's background comes from the theme's Selection role, while its count stays
    // white.
    if (selectionBar) selectionBar->setBackground(Color::fromARGB(look.color(ThemeRole::Selection)));
    if (pinnedPanel) pinnedPanel->setBackground(Color::fromARGB(look.color(ThemeRole::Pinned)));
    if (pinnedHeaderLabel) pinnedHeaderLabel->textStyle()->setColor(text);
    // Both lists are told the theme too, not only the page's own controls.
    set_list_dark_theme(pinnedList, look.darkTheme());
    // The divider's translucent colour depends on the theme alone.
    if (pinnedDivider) pinnedDivider->setBackground(Color::fromARGB(look.darkTheme() ? 0x4DFFFFFFu : 0x33000000u));
    if (joinToCommentBar) joinToCommentBar->setBackground(bar);
    set_list_dark_theme(messagesList, look.darkTheme());
    if (jumpBottomBacking) {
        const QString backing = jump_button_backing_png(m_jumpSide, look.darkTheme());
        // When no backing PNG comes back, the previous image stays.
        if (!backing.isEmpty()) jumpBottomBacking->setImageSource(QUrl::fromLocalFile(backing));
    }
    // The arrow's icon file is chosen by theme and resolved against the application directory.
    if (jumpBottomIcon)
        jumpBottomIcon->setImageSource(QUrl::fromLocalFile(
            QDir(m_appDir).absoluteFilePath(theme_icon_path(ThemeIcon::JumpToBottom, look.darkTheme()))));
}

MessageActions::SelectionBarControls ChatScreen::selectionBarControls() const {
    // Copies the pointers of the header, the selection bar and its controls, the list and the
    // title, so selection mode can reach the header as well as its own bar.
    MessageActions::SelectionBarControls bar;
    bar.chatHeaderBar = chatHeaderBar;
    bar.selectionBar = selectionBar;
    bar.cancelTap = selectionCancelTap;
    bar.countLabel = selectionCountLabel;
    bar.replyButton = selectionReplyButton;
    bar.deleteButton = selectionDeleteButton;
    bar.forwardButton = selectionForwardButton;
    bar.messagesList = messagesList;
    bar.chatTitleLabel = chatTitleLabel;
    return bar;
}

void ChatScreen::setJumpToBottomVisible(bool visible) {
    // Does nothing once the button is gone.
    if (jumpToBottomButton) jumpToBottomButton->setVisible(visible);
}
