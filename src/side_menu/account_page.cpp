/*
 * Builds the account page in the constructor and keeps it current afterwards: updateMenuMeHeader
 * fills the texts and chooses between the user's picture and a letter on a coloured square, and
 * applyLook sets the theme colours. Sizes come from the Look's interface scale, clamped once for
 * boxes and padding and once for font percentages. The screen is a dock layout that holds a
 * top-to-bottom column (the header bar, then the avatar row) and the version label docked at the
 * bottom. Every control is created as a child of its container and reached later through the
 * page's pointers.
 */
#include "side_menu/account_page.h"

#include "ui_kit/chat_row.h"
#include "ui_kit/image_utils.h"
#include "ui_kit/layout_helpers.h"
#include "ui_kit/ui_scale.h"

#include <bb/cascades/color.h>
#include <bb/cascades/container.h>
#include <bb/cascades/imageview.h>
#include <bb/cascades/label.h>
#include <bb/cascades/layouts.h>

#include <QtGlobal>

using namespace bb::cascades;

namespace {
constexpr unsigned kAvatarBlue = 0xFF2B7CFF;
// The version's grey on the dark page; the same grey darker on the bright one, so it reads.
constexpr unsigned kGreyDark = 0xFFB0B0B0;
constexpr unsigned kGreyBright = 0xFF6E6E6E;

// Creates a plain-text label inside parent whose size is a percentage of the default font; a
// minimum width of 0 lets the row squeeze it below its text's width.
Label *profileLabel(Container *parent, const char *name, float fontPercent, bool bold) {
    auto *label = new Label(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(TextFormat::Plain);
    label->setMinWidth(0);
    label->textStyle()->setFontSize(FontSize::PercentageValue);
    label->textStyle()->setFontSizeValue(fontPercent);
    if (bold) label->textStyle()->setFontWeight(FontWeight::Bold);
    return label;
}

// Calls the setter only when the value differs, so repeating an update with the same user writes
// nothing to the controls.
template <typename Setter, typename Value>
void setIfChanged(const Value &current, const Value &wanted, Setter set) {
    if (current != wanted) set(wanted);
}
}  // namespace

AccountPage::AccountPage(Look &look) {
    const float S = look.uiScale();
    // The same scale is clamped twice: s up to 1.15 for sizes and padding, and f up to 1.0 for
    // fonts, so text never grows past its 100% size while the layout can. Example: a scale of 1.3
    // gives s = 1.15 and f = 1.0, and so a box of 168 × 1.15 = 193.2.
    const float s = qBound(0.35f, S, 1.15f);
    const float f = qBound(0.35f, S, 1.0f);
    const float box = 168.0f * s;

    accountScreen = new Container();
    accountScreen->setObjectName(QStringLiteral("account_screen"));
    accountScreen->setLayout(new DockLayout());

    auto *column = new Container(accountScreen);
    column->setLayout(stack_layout(LayoutOrientation::TopToBottom));
    column->setHorizontalAlignment(HorizontalAlignment::Fill);
    column->setVerticalAlignment(VerticalAlignment::Fill);
    // The padding of 56 × s keeps the column's content clear of the version label docked at the
    // screen's bottom.
    column->setBottomPadding(56.0f * s);

    accountHeaderBar = look.makeHeaderBar();
    accountHeaderBar->setObjectName(QStringLiteral("account_header"));
    // The icon button stores its tap handler in m_backTap, which backTap() hands to whoever
    // handles going back.
    Container *back = look.makeIconButton(back_icon_path(), &m_backTap);
    back->setObjectName(QStringLiteral("account_back"));
    accountHeaderBar->add(back);
    accountHeaderTitle = new Label(accountHeaderBar);
    accountHeaderTitle->setObjectName(QStringLiteral("account_title"));
    accountHeaderTitle->setTextFormat(TextFormat::Plain);
    accountHeaderTitle->setText(QStringLiteral("Account"));
    accountHeaderTitle->setVerticalAlignment(VerticalAlignment::Center);
    set_quota(accountHeaderTitle, 1);
    column->add(accountHeaderBar);

    auto *row = new Container(column);
    row->setObjectName(QStringLiteral("account_row"));
    row->setLayout(stack_layout(LayoutOrientation::LeftToRight));
    row->setHorizontalAlignment(HorizontalAlignment::Fill);
    row->setLeftPadding(18.0f * s);
    row->setRightPadding(18.0f * s);
    row->setTopPadding(18.0f * s);
    row->setBottomPadding(18.0f * s);

    // The square's width is pinned to box and it clips its content, so the picture and the letter,
    // both placed at (0, 0) in its absolute layout, cover exactly the square.
    accountAvatarBox = new Container(row);
    accountAvatarBox->setObjectName(QStringLiteral("account_avatar_box"));
    accountAvatarBox->setLayout(new AbsoluteLayout());
    accountAvatarBox->setBackground(Color::fromARGB(kAvatarBlue));
    accountAvatarBox->setPreferredSize(box, box);
    accountAvatarBox->setMinWidth(box);
    accountAvatarBox->setMaxWidth(box);
    accountAvatarBox->setClipContentToBounds(true);

    accountAvatarImage = new ImageView(accountAvatarBox);
    accountAvatarImage->setObjectName(QStringLiteral("account_avatar_img"));
    accountAvatarImage->setPreferredSize(box, box);
    accountAvatarImage->setScalingMethod(ScalingMethod::Fill);
    set_position(accountAvatarImage, 0, 0);
    // Stays hidden until updateMenuMeHeader gets a picture path; until then the letter shows "?".
    accountAvatarImage->setVisible(false);

    // The letter's font is 240 × f percent, large enough to fill most of the square.
    accountAvatarLetter = profileLabel(accountAvatarBox, "account_avatar_letter", 240.0f * f, true);
    accountAvatarLetter->setText(QStringLiteral("?"));
    accountAvatarLetter->textStyle()->setColor(Color::fromARGB(0xFFFFFFFF));
    accountAvatarLetter->textStyle()->setTextAlign(TextAlign::Center);
    accountAvatarLetter->setPreferredSize(box, box);
    accountAvatarLetter->setMinWidth(box);
    accountAvatarLetter->setMaxWidth(box);
    accountAvatarLetter->setMinHeight(box);
    accountAvatarLetter->setMaxHeight(box);
    set_position(accountAvatarLetter, 0, 0);

    auto *spacer = new Container(row);
    spacer->setPreferredWidth(18.0f * s);

    // The texts column takes the row's remaining width and is centred vertically beside the
    // avatar.
    auto *texts = new Container(row);
    texts->setLayout(stack_layout(LayoutOrientation::TopToBottom));
    set_quota(texts, 1);
    texts->setHorizontalAlignment(HorizontalAlignment::Fill);
    texts->setVerticalAlignment(VerticalAlignment::Center);
    accountNameLabel = profileLabel(texts, "account_name", 135.0f * f, true);
    accountLine2Label = profileLabel(texts, "account_line2", 85.0f * f, false);
    accountLine3Label = profileLabel(texts, "account_line3", 85.0f * f, false);

    // No version name is set before the parenthesis, hence the two blanks.
    accountVersionLabel = profileLabel(accountScreen, "account_version", 75.0f * f, false);
    accountVersionLabel->setText(QStringLiteral("Version  (%1)").arg(kBuildNumber));
    accountVersionLabel->setHorizontalAlignment(HorizontalAlignment::Center);
    accountVersionLabel->setVerticalAlignment(VerticalAlignment::Bottom);
    accountVersionLabel->setBottomMargin(14.0f * s);

    // The colours are applied here once, and then the page is registered with the Look as a
    // ThemedPart.
    applyLook(look);
    look.registerPart(this);
}

void AccountPage::updateMenuMeHeader(const OwnUser &user, const QString &avatarPath) {
    // Does nothing if any profile control is missing.
    if (!accountAvatarBox || !accountAvatarImage || !accountAvatarLetter || !accountNameLabel || !accountLine2Label ||
        !accountLine3Label)
        return;
    const QString name = own_user_display_name(user);
    const QString handle = own_user_handle(user.username);
    const QString phone = formatMenuPhone(user.phone);
    // Both helpers go through setIfChanged, so only text or visibility that differs is written.
    auto setText = [](Label *label, const QString &text) {
        setIfChanged(label->text(), text, [label](const QString &t) { label->setText(t); });
    };
    auto setShown = [](Control *control, bool shown) {
        setIfChanged(control->isVisible(), shown, [control](bool v) { control->setVisible(v); });
    };
    setText(accountNameLabel, name);
    setText(accountLine2Label, handle);
    // Empty handle and phone lines are hidden, so a name on its own sits centred beside the
    // avatar.
    setShown(accountLine2Label, !handle.isEmpty());
    setText(accountLine3Label, phone);
    setShown(accountLine3Label, !phone.isEmpty());

    // A picture replaces the square completely: the background turns transparent so no colour
    // shows through transparent pixels, and the letter is hidden.
    if (!avatarPath.isEmpty()) {
        accountAvatarBox->setBackground(Color::fromARGB(0x00000000));
        accountAvatarImage->setImageSource(QUrl::fromLocalFile(avatarPath));
        accountAvatarImage->setVisible(true);
        accountAvatarLetter->setVisible(false);
        return;
    }
    accountAvatarLetter->setText(avatar_placeholder_letter(name));
    accountAvatarLetter->setVisible(true);
    // Clears any earlier picture from the hidden view, so it cannot reappear with the wrong user.
    accountAvatarImage->resetImage();
    accountAvatarImage->setVisible(false);
    // With no known id (0 before the first "me" event) there is no per-user colour, so the fixed
    // blue is used.
    if (user.id < 1) {
        accountAvatarBox->setBackground(Color::fromARGB(kAvatarBlue));
        return;
    }
    const int w = int(accountAvatarBox->preferredWidth());
    // The corner radius keeps the ratio 18:106 to the side and rounds to the nearest pixel by
    // adding half of 106. Example: w = 168 gives (3024 + 53) / 106 = 29, and w = 193 gives 33. The
    // floor of 2 matters only for sides under 9.
    const int r = qMax(2, (18 * w + 53) / 106);
    const QString png =
        ensure_bubble_bg_png(w, w, r, placeholder_avatar_color(user.id, name.isEmpty() ? QStringLiteral("?") : name));
    // An empty path means the background picture could not be made, and the plain blue is used.
    if (png.isEmpty())
        accountAvatarBox->setBackground(Color::fromARGB(kAvatarBlue));
    else
        accountAvatarBox->setBackground(ImagePaint(QUrl::fromLocalFile(png)));
}

void AccountPage::applyLook(const Look &look) {
    // The title and the name use the Text role, and the second and third lines use the Muted role.
    // The version line ignores the theme's colours and picks one of two fixed greys by darkness.
    if (accountHeaderBar) accountHeaderBar->setBackground(Color::fromARGB(look.color(ThemeRole::Bar)));
    if (accountHeaderTitle) accountHeaderTitle->textStyle()->setColor(Color::fromARGB(look.color(ThemeRole::Text)));
    if (accountNameLabel) accountNameLabel->textStyle()->setColor(Color::fromARGB(look.color(ThemeRole::Text)));
    const Color muted = Color::fromARGB(look.color(ThemeRole::Muted));
    if (accountLine2Label) accountLine2Label->textStyle()->setColor(muted);
    if (accountLine3Label) accountLine3Label->textStyle()->setColor(muted);
    if (accountVersionLabel)
        accountVersionLabel->textStyle()->setColor(Color::fromARGB(look.darkTheme() ? kGreyDark : kGreyBright));
}
