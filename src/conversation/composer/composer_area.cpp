// The composer area's construction. Sizes follow composer_metrics(); colours follow the look
// at construction and again in applyLook().
#include "conversation/composer/composer_area.h"
#include "ui_kit/image_utils.h"
#include "ui_kit/layout_helpers.h"

#include "conversation/composer/composer_metrics.h"
#include "conversation/composer/emoji_item_provider.h"
#include "ui_kit/look.h"
#include "ui_kit/message_list_values.h"

#include <bb/cascades/color.h>
#include <bb/cascades/container.h>
#include <bb/cascades/datamodel.h>
#include <bb/cascades/foreignwindowcontrol.h>
#include <bb/cascades/gestures.h>
#include <bb/cascades/imageview.h>
#include <bb/cascades/label.h>
#include <bb/cascades/layouts.h>
#include <bb/cascades/listview.h>
#include <bb/cascades/multimedia/Camera.h>
#include <bb/cascades/textcontrols.h>
#include <corvid/platform/picture_reader.h>

#include <QFont>
#include <QPointer>

#include <algorithm>
#include <QDir>
#include <QImage>
#include <QPainter>

using namespace bb::cascades;

namespace {

// Opaque black behind the video note preview, so the square reads as a frame before the camera
// draws into it.
constexpr unsigned kBlack = 0xFF000000;
// Inactive emoji tab captions and the line under the tabs.
constexpr unsigned kSecondaryDark = 0xFFB0B0B0, kSecondaryLight = 0xFF666666;
// applyLook picks one of these by theme for the one-unit-high line between the tabs and the emoji
// grid.
constexpr unsigned kDividerDark = 0x2AFFFFFF, kDividerLight = 0x22000000;

// One emoji tab. The caption is the text shown on the tab. The kind goes into the cell's object
// name and into the tap handler's "emoji_tab_kind" property.
struct TabDef {
    const char *caption;
    const char *kind;
};
// The order here is the left-to-right order of the tab cells. It is also the index order of
// emojiTabLabels, emojiTabUnderlines and emojiTabTaps, so index i in each list is the same tab.
constexpr TabDef kTabs[] = {{"Smileys", "smileys"}, {"Animals", "animals"}, {"Food", "food"}, {"Symbols", "symbols"}};

// Sets preferred, minimum and maximum to the same value, so the layout can neither stretch nor
// squeeze the control along that axis.
void fix_height(Control *control, float h) {
    control->setPreferredHeight(h);
    control->setMinHeight(h);
    control->setMaxHeight(h);
}

// The width counterpart of fix_height: the control keeps exactly w whatever space its parent
// offers.
void fix_width(Control *control, float w) {
    control->setPreferredWidth(w);
    control->setMinWidth(w);
    control->setMaxWidth(w);
}

// Creates the label as a child of parent, so the parent owns it. Plain format shows the text
// exactly as given, with no markup. The size is a percentage of the default font size, so 90 gives
// slightly smaller text.
Label *plain_label(Container *parent, const QString &text, float fontPercent) {
    auto *label = new Label(parent);
    label->setText(text);
    label->setTextFormat(TextFormat::Plain);
    label->textStyle()->setFontSize(FontSize::PercentageValue);
    label->textStyle()->setFontSizeValue(fontPercent);
    return label;
}

// The icon's shape in one colour.
QImage in_colour(const QImage &shape, unsigned argb) {
    if (shape.isNull()) return shape;
    QImage out = shape.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(out.rect(), QColor::fromRgba(argb));
    return out;
}

// A square image centred in a side x side box.
ImageView *centred_image(Container *box, float side, float fraction) {
    auto *image = new ImageView(box);
    image->setPreferredWidth(fraction * side);
    image->setPreferredHeight(fraction * side);
    image->setScalingMethod(ScalingMethod::None);
    set_position(image, (side - fraction * side) / 2, (side - fraction * side) / 2);
    return image;
}

// Down at the given phase starts tracking, so moves and the release keep coming.
TouchReaction *track_down(PropagationPhase::Type phase) {
    return new TouchReaction(TouchType::Down, phase, TouchResponse::StartTracking);
}

}  // namespace

// sendIconPath must be resolved before buildComposerRow, which loads it into the action icon. The
// containers are built unparented and kept until placeOn. applyLook runs last because it colours
// controls that must already exist. It is also the only place micIconPath is set.
ComposerArea::ComposerArea(const Look &look, const QString &appDir) : m_appDir(appDir), m_scale(look.uiScale()) {
    sendIconPath = iconPath(QStringLiteral("assets/osicons/send.png"));
    micMuteIconPath = iconPath(QStringLiteral("assets/osicons/ic_microphone_mute.png"));
    videoIconPath = iconPath(QStringLiteral("assets/osicons/ic_video.png"));
    buildComposerRow(look);
    buildBar(look, false);
    buildBar(look, true);
    buildVideoNoteBox();
    buildVoiceRecordBar(look);
    buildEmojiPanel(look);
    applyLook(look);
}

// Until placeOn has run, these containers have no parent, so this object deletes them, and their
// children go with them. Once they are placed, the page holds them and nothing is deleted here.
ComposerArea::~ComposerArea() {
    if (m_placed) return;
    for (Container *c : {editBar.data(), replyBar.data(), videoNotePreviewBox.data(), voiceRecordBar.data(),
                         emojiPanel.data(), composerRow.data()})
        delete c;
}

// Resolves a path relative to the application directory given at construction. QDir returns an
// already absolute path unchanged.
QString ComposerArea::iconPath(const QString &relative) const { return QDir(m_appDir).absoluteFilePath(relative); }

// The five panels go in at the slot's index in this fixed order, which pushes the slot down behind
// them. The row then goes just after the slot. For example, with the slot at 3, the panels take 3
// to 7, the slot moves to 8 and the row goes to 9. With no slot, everything is appended and the
// row comes last.
void ComposerArea::placeOn(Container *page, Control *composerSlot) {
    int at = composerSlot ? page->indexOf(composerSlot) : -1;
    if (at < 0) at = page->count();
    for (Control *c : {static_cast<Control *>(editBar), static_cast<Control *>(replyBar),
                       static_cast<Control *>(videoNotePreviewBox), static_cast<Control *>(voiceRecordBar),
                       static_cast<Control *>(emojiPanel)})
        page->insert(at++, c);
    page->insert(composerSlot ? at + 1 : at, composerRow);
    // Marks the containers as owned by the page, so the destructor leaves them alone.
    m_placed = true;
}

// Moves the lock box out of the voice record bar into the message area, where it floats above the
// bottom edge. Nothing happens when either pointer is null.
void ComposerArea::floatLockBoxOver(Container *messageArea, Control *keepAbove) {
    if (!messageArea || !voiceLockBox) return;
    // The side length stored by buildVoiceRecordBar. The metrics are not recomputed here.
    const float L = voiceLockBox->property("lock_box_size").toFloat();
    messageArea->add(voiceLockBox);
    // Where a box centred in the bar and raised by twice its side would stand: its bottom L - 4
    // above the bar, in line with the bar's right padding.
    voiceLockBox->setVerticalAlignment(VerticalAlignment::Bottom);
    voiceLockBox->setRightMargin(12);
    // The lambda holds keepAbove through a QPointer, so a deleted control counts as not visible.
    // If keepAbove is shown, the box sits 8 above its top. For example, with L = 60, keepAbove at
    // bottom margin 20 and height 100, the bottom margin becomes max(56, 128) = 128.
    const auto place = [box = voiceLockBox, keepAbove = QPointer<Control>(keepAbove), L] {
        float bottom = L - 4;
        if (keepAbove && keepAbove->isVisible())
            bottom = std::max(bottom, keepAbove->bottomMargin() + keepAbove->preferredHeight() + 8);
        if (box) box->setBottomMargin(bottom);
    };
    // Places the box once for keepAbove's current visibility. The connection below repeats this
    // whenever it is shown or hidden.
    place();
    // voiceLockBox is the connection's context object, so the connection ends when the box is
    // destroyed.
    if (keepAbove) QObject::connect(keepAbove, &Control::visibleChanged, voiceLockBox.data(), place);
    // It only shows the state; touches go on to the messages under it.
    voiceLockBox->setTouchPropagationMode(TouchPropagationMode::None);
}

// Builds the edit bar or the reply bar with the same shape, a fixed-height row with four parts. A
// 6-wide coloured strip comes first, then a 10-wide gap, a label that takes the remaining width,
// and a cancel glyph. Only the object names and the member fields that receive the parts differ.
void ComposerArea::buildBar(const Look &look, bool edit) {
    const ComposerMetrics m = composer_metrics(look.uiScale());
    auto *bar = new Container();
    bar->setObjectName(edit ? QStringLiteral("edit_bar_box") : QStringLiteral("reply_bar_box"));
    bar->setLayout(stack_layout(LayoutOrientation::LeftToRight));
    bar->setHorizontalAlignment(HorizontalAlignment::Fill);
    fix_height(bar, m.RB);
    bar->setLeftPadding(12);
    bar->setRightPadding(12);
    // Clips overflow so long label text stays inside the bar.
    bar->setClipContentToBounds(true);
    auto *strip = new Container(bar);
    strip->setObjectName(edit ? QStringLiteral("edit_bar") : QStringLiteral("reply_bar"));
    fix_width(strip, 6);
    strip->setVerticalAlignment(VerticalAlignment::Fill);
    auto *gap = new Container(bar);
    fix_width(gap, 10);
    Label *label = plain_label(bar, QString(), 90);
    label->setObjectName(edit ? QStringLiteral("edit_label") : QStringLiteral("reply_label"));
    label->setVerticalAlignment(VerticalAlignment::Center);
    // A zero minimum width lets the label narrow below its text width, so the cancel glyph is not
    // pushed out of the bar.
    label->setMinWidth(0);
    set_quota(label, 1);
    Label *cancel = plain_label(bar, QString(QChar(0x00D7)), 140);
    cancel->setObjectName(edit ? QStringLiteral("edit_cancel") : QStringLiteral("reply_cancel"));
    cancel->setVerticalAlignment(VerticalAlignment::Center);
    cancel->textStyle()->setFontWeight(FontWeight::Bold);
    // The handler is parented to the cancel label and kept in the *CancelTap field, where other
    // code can connect to its taps.
    auto *tap = new TapHandler(cancel);
    cancel->addGestureHandler(tap);
    // Both bars start hidden.
    bar->setVisible(false);
    // Both cancel labels go into one list, which applyLook walks to colour them.
    m_barCancelLabels.append(cancel);
    if (edit) {
        editBar = bar;
        editStrip = strip;
        editLabel = label;
        editCancelLabel = cancel;
        editCancelTap = tap;
    } else {
        replyBar = bar;
        replyStrip = strip;
        replyLabel = label;
        replyCancelLabel = cancel;
        replyCancelTap = tap;
    }
}

// The video note preview is a fixed V x V black square, centred and clipped. It holds a
// foreign-window viewfinder and a camera control that both fill it. The box and the viewfinder
// start hidden.
void ComposerArea::buildVideoNoteBox() {
    const ComposerMetrics m = composer_metrics(m_scale);
    videoNotePreviewBox = new Container();
    videoNotePreviewBox->setObjectName(QStringLiteral("video_note_preview_box"));
    videoNotePreviewBox->setLayout(new DockLayout());
    videoNotePreviewBox->setPreferredWidth(m.V);
    fix_width(videoNotePreviewBox, m.V);
    fix_height(videoNotePreviewBox, m.V);
    videoNotePreviewBox->setHorizontalAlignment(HorizontalAlignment::Center);
    videoNotePreviewBox->setVerticalAlignment(VerticalAlignment::Center);
    videoNotePreviewBox->setClipContentToBounds(true);
    videoNotePreviewBox->setBackground(Color::fromARGB(kBlack));
    videoNotePreviewBox->setTopMargin(8);
    videoNotePreviewBox->setBottomMargin(8);
    videoNoteViewfinder = new ForeignWindowControl(videoNotePreviewBox);
    // The foreign window control shows the external window that carries this id.
    videoNoteViewfinder->setWindowId(QStringLiteral("corvidVideoNoteVf"));
    videoNoteViewfinder->setHorizontalAlignment(HorizontalAlignment::Fill);
    videoNoteViewfinder->setVerticalAlignment(VerticalAlignment::Fill);
    videoNoteViewfinder->setVisible(false);
    videoNoteCamera = new multimedia::Camera(videoNotePreviewBox);
    videoNoteCamera->setObjectName(QStringLiteral("video_note_camera"));
    videoNoteCamera->setPreferredWidth(m.V);
    videoNoteCamera->setPreferredHeight(m.V);
    videoNoteCamera->setHorizontalAlignment(HorizontalAlignment::Fill);
    videoNoteCamera->setVerticalAlignment(VerticalAlignment::Fill);
    videoNotePreviewBox->setVisible(false);
}

// The voice record bar is a fixed-height row. Its label takes all width except the L x L lock box
// at the right, and the bar and the lock box start hidden.
void ComposerArea::buildVoiceRecordBar(const Look &look) {
    const ComposerMetrics m = composer_metrics(look.uiScale());
    voiceRecordBar = new Container();
    voiceRecordBar->setObjectName(QStringLiteral("voice_record_bar"));
    voiceRecordBar->setLayout(stack_layout(LayoutOrientation::LeftToRight));
    voiceRecordBar->setHorizontalAlignment(HorizontalAlignment::Fill);
    fix_height(voiceRecordBar, m.RH);
    voiceRecordBar->setLeftPadding(12);
    voiceRecordBar->setRightPadding(12);
    voiceRecordLabel = plain_label(voiceRecordBar, QString(), 90);
    voiceRecordLabel->setObjectName(QStringLiteral("voice_record_label"));
    voiceRecordLabel->setMultiline(false);
    voiceRecordLabel->setVerticalAlignment(VerticalAlignment::Center);
    set_quota(voiceRecordLabel, 1);
    voiceLockBox = new Container(voiceRecordBar);
    voiceLockBox->setObjectName(QStringLiteral("voice_lock_box"));
    voiceLockBox->setLayout(new AbsoluteLayout());
    fix_width(voiceLockBox, m.L);
    fix_height(voiceLockBox, m.L);
    voiceLockBox->setHorizontalAlignment(HorizontalAlignment::Right);
    voiceLockBox->setVerticalAlignment(VerticalAlignment::Center);
    voiceLockBox->setClipContentToBounds(true);
    // Stores the side on the box itself, where floatLockBoxOver reads it back after the box has
    // moved out of this bar.
    voiceLockBox->setProperty("lock_box_size", m.L);
    // The padlock covers 0.9 of the box, centred, which leaves a thin margin of the lock colour.
    voiceLockIcon = centred_image(voiceLockBox, m.L, 0.9f);
    // The padlock's file is larger than the box at most scales: it is drawn to fit, whole.
    voiceLockIcon->setScalingMethod(ScalingMethod::AspectFit);
    voiceLockIcon->setImageSource(QUrl::fromLocalFile(iconPath(QStringLiteral("assets/osicons/cs_ev_pad_lock2.png"))));
    voiceLockBox->setVisible(false);
    voiceRecordBar->setVisible(false);
}

// The emoji panel has a fixed height EH. The tab row takes ET and the divider takes 1. The grid
// has quota 1, so it fills what is left and scrolls its content.
void ComposerArea::buildEmojiPanel(const Look &look) {
    const ComposerMetrics m = composer_metrics(look.uiScale());
    emojiPanel = new Container();
    emojiPanel->setObjectName(QStringLiteral("emoji_panel"));
    emojiPanel->setLayout(stack_layout(LayoutOrientation::TopToBottom));
    emojiPanel->setHorizontalAlignment(HorizontalAlignment::Fill);
    fix_height(emojiPanel, m.EH);

    emojiTabs = new Container(emojiPanel);
    emojiTabs->setObjectName(QStringLiteral("emoji_tabs"));
    emojiTabs->setLayout(stack_layout(LayoutOrientation::LeftToRight));
    emojiTabs->setHorizontalAlignment(HorizontalAlignment::Fill);
    fix_height(emojiTabs, m.ET);
    // Each tab cell shares the row width equally, since each has quota 1. The caption fills the
    // cell above an underline of height EU.
    for (const TabDef &def : kTabs) {
        auto *cell = new Container(emojiTabs);
        cell->setObjectName(QStringLiteral("emoji_tab_") + QLatin1String(def.kind));
        cell->setLayout(stack_layout(LayoutOrientation::TopToBottom));
        cell->setHorizontalAlignment(HorizontalAlignment::Fill);
        cell->setVerticalAlignment(VerticalAlignment::Fill);
        set_quota(cell, 1);
        Label *caption = plain_label(cell, QString::fromLatin1(def.caption), m.tabFont);
        caption->textStyle()->setFontWeight(FontWeight::Bold);
        caption->textStyle()->setTextAlign(TextAlign::Center);
        caption->setHorizontalAlignment(HorizontalAlignment::Fill);
        caption->setVerticalAlignment(VerticalAlignment::Center);
        set_quota(caption, 1);
        auto *underline = new Container(cell);
        underline->setHorizontalAlignment(HorizontalAlignment::Fill);
        fix_height(underline, m.EU);
        auto *tap = new TapHandler(cell);
        // A tap handler carries its tab's kind, so handlers connected elsewhere can tell which tab
        // was tapped.
        tap->setProperty("emoji_tab_kind", QString::fromLatin1(def.kind));
        cell->addGestureHandler(tap);
        emojiTabLabels.append(caption);
        emojiTabUnderlines.append(underline);
        emojiTabTaps.append(tap);
    }

    emojiDivider = new Container(emojiPanel);
    emojiDivider->setHorizontalAlignment(HorizontalAlignment::Fill);
    fix_height(emojiDivider, 1);

    emojiListView = new ListView(emojiPanel);
    emojiListView->setObjectName(QStringLiteral("emoji_list"));
    // The model is parented to the list view, which owns it.
    emojiModel = new ArrayDataModel(emojiListView);
    emojiListView->setDataModel(emojiModel);
    auto *grid = new GridListLayout();
    // Eight square cells per row. Their width comes from the panel's width, less the spacing EG
    // between cells.
    grid->setColumnCount(8);
    grid->setCellAspectRatio(1.0f);
    grid->setHorizontalCellSpacing(m.EG);
    grid->setVerticalCellSpacing(m.EG);
    emojiListView->setLayout(grid);
    // The item provider gets the UI scale, which it uses when sizing the emoji items.
    emojiListView->setListItemProvider(new EmojiItemProvider(look.uiScale(), emojiListView));
    emojiListView->setHorizontalAlignment(HorizontalAlignment::Fill);
    set_quota(emojiListView, 1);
    emojiPanel->setVisible(false);
}

// The composer row runs left to right: the attach button, the emoji button, the text area (quota
// 1, so it takes the free width) and the action button. Each button is B x B and centred on the
// row's height.
void ComposerArea::buildComposerRow(const Look &look) {
    const ComposerMetrics m = composer_metrics(look.uiScale());
    composerRow = new Container();
    composerRow->setObjectName(QStringLiteral("composer_row"));
    composerRow->setLayout(stack_layout(LayoutOrientation::LeftToRight));
    composerRow->setHorizontalAlignment(HorizontalAlignment::Fill);

    attachButton = new Container(composerRow);
    attachButton->setObjectName(QStringLiteral("composer_attach"));
    attachButton->setLayout(new AbsoluteLayout());
    attachButton->setPreferredWidth(m.B);
    attachButton->setPreferredHeight(m.B);
    attachButton->setVerticalAlignment(VerticalAlignment::Center);
    // No image is set here; applyLook loads the attach icon for the current theme.
    attachIcon = centred_image(attachButton, m.B, 0.95f);
    attachTap = new TapHandler(attachButton);
    attachButton->addGestureHandler(attachTap);

    emojiButton = new Container(composerRow);
    emojiButton->setObjectName(QStringLiteral("composer_emoji"));
    emojiButton->setLayout(new DockLayout());
    emojiButton->setPreferredWidth(m.B);
    emojiButton->setPreferredHeight(m.B);
    emojiButton->setVerticalAlignment(VerticalAlignment::Center);
    emojiButton->setLeftMargin(m.emojiMargin);
    // Clipping keeps the enlarged glyph inside the B x B square.
    emojiButton->setClipContentToBounds(true);
    emojiButtonLabel = plain_label(emojiButton, QString(QChar(0x263A)), 119);
    emojiButtonLabel->textStyle()->setFontWeight(FontWeight::Bold);
    // The face is drawn from the text font's outline, not the colour emoji font, so that the
    // label's colour (which tells whether the panel is open) is what shows.
    QFont outline = static_cast<QWidget *>(emojiButtonLabel.data())->font();
    outline.setFamilies({QStringLiteral("DejaVu Sans")});
    static_cast<QWidget *>(emojiButtonLabel.data())->setFont(outline);
    emojiButtonLabel->setHorizontalAlignment(HorizontalAlignment::Center);
    emojiButtonLabel->setVerticalAlignment(VerticalAlignment::Center);
    emojiTap = new TapHandler(emojiButton);
    emojiButton->addGestureHandler(emojiTap);

    composerText = new TextArea(composerRow);
    composerText->setObjectName(QStringLiteral("composer_text"));
    composerText->setHintText(QString());
    // The minimum height of B keeps the empty text area level with the buttons beside it.
    composerText->setMinHeight(m.B);
    // A long text scrolls inside the area rather than pushing the list and the buttons away.
    composerText->setMaxHeight(m.textMax);
    composerText->setVerticalAlignment(VerticalAlignment::Center);
    set_quota(composerText, 1);

    composerActionButton = new Container(composerRow);
    composerActionButton->setObjectName(QStringLiteral("composer_action"));
    composerActionButton->setLayout(new AbsoluteLayout());
    composerActionButton->setPreferredWidth(m.B);
    composerActionButton->setPreferredHeight(m.B);
    composerActionButton->setVerticalAlignment(VerticalAlignment::Center);
    composerActionButton->setClipContentToBounds(true);
    // A Down on the box, whether directly or bubbling up from the icon inside it, starts tracking.
    // That keeps move and release events coming to the button after the finger leaves the point it
    // pressed.
    auto *boxTracking = new TouchBehavior(composerActionButton);
    boxTracking->addTouchReaction(track_down(PropagationPhase::AtTarget));
    boxTracking->addTouchReaction(track_down(PropagationPhase::Bubbling));
    composerActionButton->addTouchBehavior(boxTracking);
    composerActionIcon = centred_image(composerActionButton, m.B, 0.95f);
    // The icons are drawn to fit the image, so that the widest (the camera of video-message
    // mode) keeps a margin to the screen's edge where the button is smaller than the file.
    composerActionIcon->setScalingMethod(ScalingMethod::AspectFit);
    composerActionIcon->setObjectName(QStringLiteral("composer_action_icon"));
    composerActionIcon->setImageSource(QUrl::fromLocalFile(sendIconPath));
    // Records which file the icon was loaded from, starting with the send icon.
    composerActionIcon->setProperty("composer_icon_path", sendIconPath);
    // The icon also tracks Downs that land on it directly.
    auto *iconTracking = new TouchBehavior(composerActionIcon);
    iconTracking->addTouchReaction(track_down(PropagationPhase::AtTarget));
    composerActionIcon->addTouchBehavior(iconTracking);
}

// Recolours everything built in the constructor for the look's theme, and can run again when the
// look changes. Each control is checked for null first, so a pointer that no longer refers to a
// control is skipped.
void ComposerArea::applyLook(const Look &look) {
    const bool dark = look.darkTheme();
    const Color bar = Color::fromARGB(look.color(ThemeRole::Bar));
    const Color panel = Color::fromARGB(look.color(ThemeRole::Panel));
    const Color text = Color::fromARGB(look.color(ThemeRole::Text));
    const Color subtle = Color::fromARGB(look.color(ThemeRole::Subtle));
    if (editBar) editBar->setBackground(panel);
    if (replyBar) replyBar->setBackground(panel);
    if (editStrip) editStrip->setBackground(Color::fromARGB(look.color(ThemeRole::EditStrip)));
    if (replyStrip) replyStrip->setBackground(Color::fromARGB(look.color(ThemeRole::ReplyStrip)));
    if (editLabel) editLabel->textStyle()->setColor(subtle);
    if (replyLabel) replyLabel->textStyle()->setColor(subtle);
    for (const auto &cancel : m_barCancelLabels)
        if (cancel) cancel->textStyle()->setColor(text);
    if (voiceRecordBar) voiceRecordBar->setBackground(panel);
    if (voiceRecordLabel) voiceRecordLabel->textStyle()->setColor(subtle);
    if (voiceLockBox) voiceLockBox->setBackground(Color::fromARGB(look.color(ThemeRole::Lock)));
    // On the dark theme the padlock file is used as it is. Otherwise it is read, refilled with the
    // text colour through in_colour and set as an image.
    if (voiceLockIcon) {
        // The padlock file is white: on the light theme's faint box it takes the text colour.
        const QString lock = iconPath(QStringLiteral("assets/osicons/cs_ev_pad_lock2.png"));
        if (dark)
            voiceLockIcon->setImageSource(QUrl::fromLocalFile(lock));
        else
            voiceLockIcon->setImage(make_cascades_image_from_qimage(
                in_colour(corvid::platform::readPicture(lock), look.color(ThemeRole::Text))));
    }
    // The emoji panel takes the same bar colour as the composer row below it.
    if (emojiPanel) emojiPanel->setBackground(bar);
    for (const auto &underline : emojiTabUnderlines)
        if (underline) underline->setBackground(Color::fromARGB(look.color(ThemeRole::Accent)));
    if (emojiDivider) emojiDivider->setBackground(Color::fromARGB(dark ? kDividerDark : kDividerLight));
    // The grid gets the theme flag, with the dark and light choice made in set_list_dark_theme.
    set_list_dark_theme(emojiListView, dark);
    if (composerRow) composerRow->setBackground(bar);
    // The attach icon file depends on the theme. theme_icon_path gives the relative path, which is
    // then resolved against the app directory.
    if (attachIcon) attachIcon->setImageSource(QUrl::fromLocalFile(iconPath(theme_icon_path(ThemeIcon::Attach, dark))));
    // Only the path is stored here. The action icon keeps its current image until other code loads
    // this file.
    micIconPath = iconPath(theme_icon_path(ThemeIcon::Microphone, dark));
}

// Inactive tab captions; the controller colours the tabs when it refreshes the panel.
unsigned composer_secondary_color(bool dark) { return dark ? kSecondaryDark : kSecondaryLight; }
