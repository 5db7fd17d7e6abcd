/*
 * Builds the shared pieces of the chat and user information screens: sizes derived from the
 * interface scale, two fixed colour sets, plain-text labels, the header bar and the square avatar.
 * make_info_avatar creates a box holding an image and a letter label, and show_info_avatar later
 * shows one or the other. For the placeholder, show_info_avatar reads the box's preferred width to
 * size a rounded PNG from the shared picture cache. The header and avatar come back as QPointer
 * groups, so a holder can tell when one of their controls has been destroyed.
 */
#include "ui_kit/info_screen_parts.h"

#include "ui_kit/image_utils.h"
#include "ui_kit/layout_helpers.h"
#include "ui_kit/look.h"

#include <bb/cascades/color.h>
#include <bb/cascades/container.h>
#include <bb/cascades/gestures.h>
#include <bb/cascades/image.h>
#include <bb/cascades/imageview.h>
#include <bb/cascades/label.h>
#include <bb/cascades/layouts.h>

#include <QUrl>

#include <algorithm>

using namespace bb::cascades;

namespace {
// Clamps v into lo..hi, e.g. clampf(1.4, 0.35, 1.15) gives 1.15.
float clampf(float v, float lo, float hi) { return std::min(hi, std::max(lo, v)); }
}  // namespace

// s (0.35..1.15) drives heights that also have floors, and f stays at most 1. The other sides
// clamp the raw S to their own ranges. Example S = 0.5: H = max(72, 56) = 72, A = 140 → 220, R =
// 39 → 64, TB = max(54, 33) = 54, B2 = 72 → 84.
InfoScreenMetrics info_screen_metrics(float S) {
    InfoScreenMetrics m;
    m.s = clampf(S, 0.35f, 1.15f);
    m.f = clampf(S, 0.35f, 1.0f);
    m.H = std::max(72.0f, 112 * m.s);
    m.A = clampf(280 * S, 220, 360);
    m.R = clampf(78 * S, 64, 112);
    m.P = clampf(14 * S, 10, 20);
    m.N = clampf(34 * S, 28, 56);
    m.TB = std::max(54.0f, 66 * m.s);
    m.U = std::max(3.0f, 4 * m.s);
    m.B2 = clampf(144 * S, 84, 192);
    return m;
}

// Ten ARGB values in InfoPalette's field order (bar, page, text, secondary, card, accent, divider,
// muted, join, danger); the two themes share only the danger colour.
InfoPalette info_palette(bool dark) {
    if (dark)
        return {0xFF1C1C1C, 0xFF000000, 0xFFFFFFFF, 0xFFB0B0B0, 0xFF111111,
                0xFF4DA3FF, 0x2AFFFFFF, 0xFFB0B0B0, 0xFF7BE39A, 0xFFFF5555};
    return {0xFFEDEDED, 0xFFFFFFFF, 0xFF111111, 0xFF666666, 0xFFF7F7F7,
            0xFF2B7CFF, 0x22000000, 0xFF444444, 0xFF2EAF4A, 0xFFFF5555};
}

// Plain format shows outside text as written rather than reading it as markup. A minimum width of
// 0 lets the layout make the label narrower than its text.
Label *info_label(Container *parent, const QString &text, float fontPercent, bool bold, bool multiLine) {
    auto *label = new Label(parent);
    label->setTextFormat(TextFormat::Plain);
    label->setText(text);
    label->setMultiline(multiLine);
    label->setMinWidth(0);
    label->textStyle()->setFontSize(FontSize::PercentageValue);
    label->textStyle()->setFontSizeValue(fontPercent);
    if (bold) label->textStyle()->setFontWeight(FontWeight::Bold);
    return label;
}

// The row holds the back button, then the bold title taking the rest of the width through quota 1.
// Object names grow from the prefix, e.g. "chat_info" gives "chat_info_header", "chat_info_back"
// and "chat_info_header_title". The back tap handler comes out of makeIconButton through its out
// parameter.
InfoHeader make_info_header(const Look &look, const QString &namePrefix, const QString &title) {
    InfoHeader h;
    h.bar = look.makeHeaderBar();
    h.bar->setObjectName(namePrefix + QStringLiteral("_header"));
    TapHandler *tap = nullptr;
    Container *back = look.makeIconButton(back_icon_path(), &tap);
    back->setObjectName(namePrefix + QStringLiteral("_back"));
    h.backTap = tap;
    h.bar->add(back);
    h.title = info_label(h.bar, title, 100, true);
    h.title->setObjectName(namePrefix + QStringLiteral("_header_title"));
    h.title->setVerticalAlignment(VerticalAlignment::Center);
    set_quota(h.title, 1);
    return h;
}

// Equal preferred, minimum and maximum sizes pin the box to side x side. The dock layout places
// the image and the letter on the same spot, and clipping keeps the fill-scaled picture inside the
// square. The image starts hidden, and the background stays transparent until show_info_avatar
// sets one.
InfoAvatar make_info_avatar(Container *parent, float side, const QString &namePrefix) {
    InfoAvatar a;
    a.box = new Container(parent);
    a.box->setObjectName(namePrefix + QStringLiteral("_avatar_box"));
    a.box->setLayout(new DockLayout());
    a.box->setBackground(Color::fromARGB(0x00000000));
    a.box->setPreferredSize(side, side);
    a.box->setMinWidth(side);
    a.box->setMaxWidth(side);
    a.box->setMinHeight(side);
    a.box->setMaxHeight(side);
    a.box->setClipContentToBounds(true);
    a.box->setHorizontalAlignment(HorizontalAlignment::Center);
    a.image = new ImageView(a.box);
    a.image->setObjectName(namePrefix + QStringLiteral("_avatar_image"));
    a.image->setPreferredSize(side, side);
    a.image->setScalingMethod(ScalingMethod::Fill);
    a.image->setHorizontalAlignment(HorizontalAlignment::Fill);
    a.image->setVerticalAlignment(VerticalAlignment::Fill);
    a.image->setVisible(false);
    a.letter = info_label(a.box, QString(), 220, true);
    a.letter->setObjectName(namePrefix + QStringLiteral("_avatar_letter"));
    a.letter->textStyle()->setColor(Color::fromARGB(0xFFFFFFFF));
    a.letter->textStyle()->setTextAlign(TextAlign::Center);
    a.letter->setPreferredSize(side, side);
    a.letter->setHorizontalAlignment(HorizontalAlignment::Center);
    a.letter->setVerticalAlignment(VerticalAlignment::Center);
    return a;
}

void show_info_avatar(const InfoAvatar &avatar, const QString &path, qint64 id, const QString &name,
                      const QString &letter, const QString &cacheDir) {
    // Does nothing once any of the three controls is gone (its QPointer reads null).
    if (!avatar.box || !avatar.image || !avatar.letter) return;
    // With a picture, the box is made transparent so no placeholder colour shows around it, and
    // the letter is hidden.
    if (!path.isEmpty()) {
        avatar.box->setBackground(Color::fromARGB(0x00000000));
        avatar.image->setImageSource(QUrl::fromLocalFile(path));
        avatar.image->setVisible(true);
        avatar.letter->setVisible(false);
        return;
    }
    // Clears the source so an earlier picture does not linger behind the placeholder.
    avatar.image->resetImageSource();
    avatar.image->setVisible(false);
    const int side = int(avatar.box->preferredWidth());
    // About 18/106 of the side, rounded to nearest by the +53 and at least 2: side 280 gives (5040
    // + 53) / 106 = 48.
    const int radius = std::max(2, (18 * side + 53) / 106);
    const QString background =
        ensure_bubble_bg_png_in(cacheDir, side, side, radius, placeholder_avatar_color(id, name));
    // When no PNG could be made (side outside 1..2048, or an unwritable folder), a plain blue
    // square is used instead.
    if (background.isEmpty())
        avatar.box->setBackground(Color::fromARGB(0xFF2B7CFF));
    else
        avatar.box->setBackground(ImagePaint(QUrl::fromLocalFile(background)));
    avatar.letter->setText(letter);
    avatar.letter->setVisible(true);
}
