/*
 * Builds and fills the rows of the chat list: a rounded picture or placeholder letter, the title
 * and last-activity time, a two-line preview and an unread badge. createItem builds a fixed tree
 * of named controls sized by chat_row_metrics and hooks a layout handler to each item. updateItem
 * finds those controls by name and sets them from the row map. The preview's whole text is stored
 * on its label, and applyPreviewWrap cuts it to the label's width whenever the row is bound or the
 * list or item width changes. The badge is a PNG drawn once per side and theme into the UI cache
 * directory.
 */
#include "chats/chat_item_provider.h"
#include "chats/chat_preview_fit.h"
#include "ui_kit/layout_helpers.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QUrl>

#include <algorithm>
#include <cmath>

#include <bb/cascades/color.h>
#include <bb/cascades/container.h>
#include <bb/cascades/gestures.h>
#include <bb/cascades/imageview.h>
#include <bb/cascades/label.h>
#include <bb/cascades/layouts.h>
#include <corvid/platform/picture_reader.h>

#include "ui_kit/chat_row.h"
#include "ui_kit/format_text.h"
#include "ui_kit/bubble_background.h"
#include "ui_kit/image_utils.h"
#include "ui_kit/ui_scale.h"
#include "ui_kit/value_maps.h"

using namespace bb::cascades;

namespace {

// The solid avatar colour used when the rounded placeholder paint can't be built.
constexpr unsigned kPlaceholderFallback = 0xFF2B7CFFu;
// The preview's grey and the badge's blue on the dark list; on the bright list the same hues,
// darker, so the preview reads at 4.5:1 and the badge's white number at 4.5:1 on an opaque
// badge (a translucent one takes the pale list's colour).
constexpr unsigned kPreviewDark = 0xFFB0B0B0u;
constexpr unsigned kPreviewBright = 0xFF6E6E6Eu;
constexpr QRgb kBadgeDark = qRgba(43, 124, 255, 128);
constexpr QRgb kBadgeBright = qRgba(14, 106, 255, 255);

unsigned preview_colour(bool dark) { return dark ? kPreviewDark : kPreviewBright; }

// The badge picture's side, kept on its image view for redrawing it in another theme.
const char *const kBadgeSideProperty = "chat_badge_side";

float clampf(float v, float lo, float hi) { return std::min(hi, std::max(lo, v)); }

// Corner radius of a rounded square of side n, shared by every list.
int corner_radius_for_side(int n) { return std::max(2, (18 * n + 53) / 106); }

// Pins a control to exactly w by h by setting its preferred, minimum and maximum sizes alike, so
// layouts can neither grow nor shrink it.
void fix_size(Control *c, float w, float h) {
    c->setPreferredSize(w, h);
    c->setMinWidth(w);
    c->setMaxWidth(w);
    c->setMinHeight(h);
    c->setMaxHeight(h);
}

Label *plain_label(const char *name, float fontPercent) {
    auto *label = new Label();
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(TextFormat::Plain);  // titles and previews are outside text
    label->textStyle()->setFontSize(FontSize::PercentageValue);
    label->textStyle()->setFontSizeValue(fontPercent);
    return label;
}

// The preview label's whole text and the width it was last cut for.
const char *const kWholePreview = "whole_preview";
// With the stored width, applyPreviewWrap can skip recutting when the width is unchanged;
// updateItem clears it so new text is always recut.
const char *const kFittedWidth = "preview_fitted_width";

// The font the label paints its text in: the widget's font at the style's pixel size.
QFont previewFont(Label *label) {
    QFont font = static_cast<QWidget *>(label)->font();
    // The pixel size is rounded and kept at least 1, so a zero style size still gives a font that
    // can be measured.
    font.setPixelSize(std::max(1, int(std::lround(label->textStyle()->pixelSize()))));
    // Boldness follows the style so the measured widths match the painted text.
    font.setBold(label->textStyle()->fontWeight() == FontWeight::Bold);
    return font;
}

template <typename T>
T *child(VisualNode *item, const char *name) {
    // A null item gives null, so callers need only check the result.
    return item ? item->findChild<T *>(QString::fromLatin1(name)) : nullptr;
}

}  // namespace

ChatRowMetrics chat_row_metrics(float uiScale, float systemFontScale) {
    ChatRowMetrics m{};
    // s scales sizes and margins, f scales font percentages and is capped at 1 so text never grows
    // past its base size, and k scales heights by the system font scale, never below 1.
    m.s = clampf(uiScale, 0.35f, 1.15f);
    m.f = clampf(uiScale, 0.35f, 1.0f);
    m.k = std::max(1.0f, systemFontScale);
    m.padding = 8 * m.s;
    // Worked example: uiScale 0.5 and font scale 1 give s 0.5, padding 4, title 32, preview 54,
    // content 86, avatar 72, badge 40 (the 40 floor beats 28), and title font 105 because s is at
    // most 0.61.
    m.titleHeight = 64 * m.k * m.s;
    m.previewHeight = 108 * m.k * m.s;
    m.contentHeight = m.titleHeight + m.previewHeight;
    m.avatarSide = 144 * m.s;
    m.badgeSide = std::max(56 * m.s, 40.0f);
    if (m.s <= 0.61f || m.k >= 2.0f)
        m.titleFontPercent = 105;
    else if (m.k < 1.25f)
        m.titleFontPercent = 120;
    else
        m.titleFontPercent = 110;
    return m;
}

// 0 or less gives an empty badge text, 42 gives "42", and 150 gives "99+".
QString unread_badge_text(int unread) {
    if (unread < 1) return QString();
    if (unread < 100) return QString::number(unread);
    return QStringLiteral("99+");
}

int chat_row_unread(const QVariantMap &row) {
    bool ok = false;
    // The count is stored as text; a missing or non-numeric value counts as 0 unread.
    const int unread = row.value(QStringLiteral("unread_count")).toString().toInt(&ok, 10);
    return ok ? unread : 0;
}

float chat_preview_width(float listWidth, float uiScale, bool badgeVisible) {
    const ChatRowMetrics m = chat_row_metrics(uiScale, 1.0f);
    // The 194 units at scale s are the row's fixed spacers and avatar column (18, 144, 14 and 18,
    // as in add_chat_row), and a visible badge also takes its side plus its margin of 8. At s 1 in
    // a 720-wide list: 720 − 194 = 526, or 526 − 64 = 462 with the badge.
    float w = std::max(0.0f, listWidth - (18 + 144 + 14 + 18) * m.s);
    if (badgeVisible) w = std::max(0.0f, w - (m.badgeSide + 8 * m.s));
    return w;
}

QString unread_badge_png(int side, bool dark) {
    // One cached side and path per theme (index 1 dark, 0 bright); asking for another side
    // replaces that theme's entry.
    static int cachedSide[2] = {-1, -1};
    static QString cachedPath[2];
    if (side < 1) return QString();
    const int theme = dark ? 1 : 0;
    if (side == cachedSide[theme] && !cachedPath[theme].isEmpty()) return cachedPath[theme];
    // corner_radius_for_side rounds 18n/106 to the nearest whole number, at least 2: side 56 gives
    // 1061/106 = 10, side 144 gives 24.
    const int radius = corner_radius_for_side(side);
    const QString dir = ui_cache_dir();
    // Side and radius are both part of the file name, and the two themes use different names, so
    // badges of different sizes or themes never overwrite each other.
    const QString path = dir + (dark ? QStringLiteral("/unread_badge_bg_rr_%1_r%2_a128.png")
                                     : QStringLiteral("/unread_badge_bg_rr_%1_r%2_bright.png"))
                                   .arg(side)
                                   .arg(radius);
    // Drawing happens only when the path doesn't already hold a picture that inspectPicture
    // reports drawable, so an existing file is reused.
    if (!corvid::platform::inspectPicture(path).drawable()) {
        QDir().mkpath(dir);
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The painter lives in its own block so it has finished with the image before the
            // image is saved.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor::fromRgba(dark ? kBadgeDark : kBadgeBright));
            painter.drawRoundedRect(QRectF(0, 0, side, side), radius, radius, Qt::AbsoluteSize);
        }
        // A failed save returns empty without caching, so the next call tries again.
        if (!save_png_atomically(image, path)) return QString();
    }
    cachedSide[theme] = side;
    cachedPath[theme] = path;
    return path;
}

ChatItemProvider::ChatItemProvider(ListView *list, float uiScale) : ListItemProvider(list), m_uiScale(uiScale) {
    if (list) {
        // Tracks the list's own width into m_listWidth, which applyPreviewWrap prefers over each
        // item's width.
        auto *handler = new LayoutUpdateHandler(list, list);
        connect(handler, &LayoutUpdateHandler::layoutFrameChanged, this,
                &ChatItemProvider::onChatListLayoutFrameChanged);
    }
}

namespace {

// The chat picture's column: a rounded square, centred in the row's height, holding the picture
// and, while there is none, the title's first letter.
void add_avatar_column(Container *row, const ChatRowMetrics &m) {
    const float a = m.avatarSide, c = m.contentHeight;
    auto *avatarColumn = new Container(row);
    avatarColumn->setLayout(new AbsoluteLayout());
    avatarColumn->setPreferredSize(a, c);
    auto *avatar = new Container(avatarColumn);
    avatar->setObjectName(QStringLiteral("avatar"));
    avatar->setLayout(new AbsoluteLayout());
    avatar->setBackground(Color::fromARGB(0xFFD7E6FFu));
    avatar->setPreferredSize(a, a);
    avatar->setClipContentToBounds(true);
    // Centres the square vertically in the content height: at s 1 and font scale 1, a content
    // height of 172 and a side of 144 put it at y 14.
    set_position(avatar, 0, (c - a) / 2);
    auto *avatarImage = new ImageView(avatar);
    avatarImage->setObjectName(QStringLiteral("avatar_img"));
    avatarImage->setPreferredSize(a, a);
    avatarImage->setScalingMethod(ScalingMethod::Fill);
    set_position(avatarImage, 0, 0);
    // The letter covers the same square as the picture, and updateItem shows only one of the two.
    auto *letter = plain_label("avatar_letter", 240 * m.f);
    letter->textStyle()->setColor(Color::fromARGB(0xFFFFFFFFu));
    letter->textStyle()->setFontWeight(FontWeight::Bold);
    letter->textStyle()->setTextAlign(TextAlign::Center);
    fix_size(letter, a, a);
    avatar->add(letter);
    set_position(letter, 0, 0);
}

// The title and, at its right, the time of the last activity.
void add_title_row(Container *textColumn, const ChatRowMetrics &m) {
    auto *titleRow = new Container(textColumn);
    titleRow->setLayout(stack_layout(LayoutOrientation::LeftToRight));
    titleRow->setHorizontalAlignment(HorizontalAlignment::Fill);
    set_fixed_height(titleRow, m.titleHeight);
    auto *title = plain_label("title", m.titleFontPercent * m.f);
    // The title takes all the width the time leaves, so the time stays at the right edge.
    set_quota(title, 1);
    title->setVerticalAlignment(VerticalAlignment::Center);
    title->textStyle()->setFontWeight(FontWeight::Bold);
    titleRow->add(title);
    auto *time = plain_label("time", 80 * m.f);
    time->setVerticalAlignment(VerticalAlignment::Center);
    time->setLeftMargin(12 * m.s);  // apart from a long title cut at the room it has
    titleRow->add(time);
}

// The unread count: a number over a rounded square in the theme's badge colour, hidden while
// nothing is unread.
void add_unread_badge(Container *previewRow, const ChatRowMetrics &m, bool dark) {
    const float s = m.s, b = m.badgeSide;
    auto *badge = new Container(previewRow);
    badge->setObjectName(QStringLiteral("badge"));
    badge->setLayout(new DockLayout());
    fix_size(badge, b, b);
    badge->setLeftMargin(8 * s);  // apart from a preview wrapped at the room it has
    badge->setVerticalAlignment(VerticalAlignment::Center);
    badge->setClipContentToBounds(true);
    auto *badgeCircle = new ImageView(badge);
    badgeCircle->setObjectName(QStringLiteral("badge_circle"));
    // The side is kept so updateItem can fetch the badge picture again at the same side for the
    // current theme.
    badgeCircle->setProperty(kBadgeSideProperty, static_cast<int>(b));
    // An empty path leaves the badge without a background picture, so only the number shows.
    const QString badgePath = unread_badge_png(static_cast<int>(b), dark);
    if (!badgePath.isEmpty()) badgeCircle->setImageSource(local_file_url(badgePath));
    badgeCircle->setScalingMethod(ScalingMethod::AspectFit);
    fix_size(badgeCircle, b, b);
    badgeCircle->setHorizontalAlignment(HorizontalAlignment::Center);
    badgeCircle->setVerticalAlignment(VerticalAlignment::Center);
    auto *badgeNumber = plain_label("badge_num", 95 * m.f);
    badgeNumber->textStyle()->setColor(Color::fromARGB(0xFFFFFFFFu));
    badgeNumber->textStyle()->setFontWeight(FontWeight::Normal);
    badgeNumber->textStyle()->setTextAlign(TextAlign::Center);
    fix_size(badgeNumber, b, b);
    badgeNumber->setHorizontalAlignment(HorizontalAlignment::Center);
    badgeNumber->setVerticalAlignment(VerticalAlignment::Center);
    badge->add(badgeNumber);
}

// The last message's preview in two lines (cut to the room it has when it is bound), then the
// unread badge.
void add_preview_row(Container *textColumn, const ChatRowMetrics &m, bool dark) {
    auto *previewRow = new Container(textColumn);
    previewRow->setLayout(stack_layout(LayoutOrientation::LeftToRight));
    previewRow->setHorizontalAlignment(HorizontalAlignment::Fill);
    set_fixed_height(previewRow, m.previewHeight);
    auto *preview = plain_label("preview", 90 * m.f);
    set_quota(preview, 1);
    preview->setHorizontalAlignment(HorizontalAlignment::Fill);
    preview->setVerticalAlignment(VerticalAlignment::Fill);
    preview->setMinWidth(0);
    set_fixed_height(preview, m.previewHeight);
    preview->textStyle()->setColor(Color::fromARGB(preview_colour(dark)));
    preview->textStyle()->setTextAlign(TextAlign::Left);
    preview->setMultiline(true);
    // Two lines at most; applyPreviewWrap cuts the text to fit these lines.
    preview->setMaxLineCount(2);
    previewRow->add(preview);
    add_unread_badge(previewRow, m, dark);
}

// The row's line: the picture, the title and time over the preview and badge, with the
// margins between them.
void add_chat_row(Container *root, const ChatRowMetrics &m, bool dark) {
    const float s = m.s, c = m.contentHeight;
    auto *row = new Container(root);
    row->setLayout(stack_layout(LayoutOrientation::LeftToRight));
    // The fixed height is the content height plus equal top and bottom padding: 172 + 2 × 8 = 188
    // at s 1.
    set_fixed_height(row, c + 2 * m.padding);
    row->setTopPadding(m.padding);
    row->setBottomPadding(m.padding);
    row->setHorizontalAlignment(HorizontalAlignment::Fill);
    row->setClipContentToBounds(true);

    (new Container(row))->setPreferredWidth(18 * s);
    // The fixed spacers of 18 and 14 around the avatar, and 18 at the end, are the widths
    // chat_preview_width subtracts, so changing them here means changing that sum too.
    add_avatar_column(row, m);
    (new Container(row))->setPreferredWidth(14 * s);

    auto *textColumn = new Container(row);
    textColumn->setLayout(stack_layout(LayoutOrientation::TopToBottom));
    set_quota(textColumn, 1);
    set_fixed_height(textColumn, c);
    textColumn->setHorizontalAlignment(HorizontalAlignment::Fill);
    add_title_row(textColumn, m);
    add_preview_row(textColumn, m, dark);

    (new Container(row))->setPreferredWidth(18 * s);
}

}  // namespace

VisualNode *ChatItemProvider::createItem(ListView *, const QString &) {
    // Metrics are computed for each item from the current scale and the system font scale.
    const ChatRowMetrics m = chat_row_metrics(m_uiScale, systemFontScaleToPt8(nullptr, nullptr, nullptr));

    auto *item = new CustomListItem();
    item->setHighlightAppearance(HighlightAppearance::Default);
    item->setDividerVisible(false);

    auto *root = new Container();
    root->setLayout(stack_layout(LayoutOrientation::TopToBottom));
    root->setHorizontalAlignment(HorizontalAlignment::Fill);
    // m_dark picks the preview colour and the badge picture at creation; updateItem sets both
    // again for the current theme.
    add_chat_row(root, m, m_dark);

    auto *separator = new Container(root);
    separator->setBackground(Color::fromARGB(0x4D808080u));
    set_fixed_height(separator, 1);
    separator->setHorizontalAlignment(HorizontalAlignment::Fill);

    set_fixed_height(new Container(root), 12 * m.s);

    item->setContent(root);
    // Each item gets its own handler so its width reaches onChatItemLayoutFrameChanged, which
    // recuts the preview.
    auto *handler = new LayoutUpdateHandler(item, item);
    connect(handler, &LayoutUpdateHandler::layoutFrameChanged, this, &ChatItemProvider::onChatItemLayoutFrameChanged);
    return item;
}

void ChatItemProvider::updateItem(ListView *, VisualNode *item, const QString &, const QVariantList &,
                                  const QVariant &data) {
    const QVariantMap row = data.toMap();
    const QString title = row.value(QStringLiteral("title")).toString();
    const QString avatarPath = row.value(QStringLiteral("avatar_path")).toString();

    if (auto *label = child<Label>(item, "title")) label->setText(display_name_text(title));

    if (auto *avatar = child<Container>(item, "avatar")) {
        if (avatarPath.isEmpty()) {
            int side, radius;
            // The placeholder's side and radius follow the avatar square at the clamped scale: a
            // scale below 0.35 uses 50 and 8, above 1.15 uses 166 and 28, and 1.0 gives 144 with
            // radius 24.
            if (m_uiScale < 0.35f) {
                side = 50;
                radius = 8;
            } else if (m_uiScale > 1.15f) {
                side = 166;
                radius = 28;
            } else {
                side = static_cast<int>(std::lround(144 * m_uiScale));
                if (side < 48) {
                    side = 48;
                    radius = 8;
                } else {
                    radius = corner_radius_for_side(side);
                }
            }
            // The colour depends on the chat's id and title, so the same chat keeps its colour
            // each time it is bound.
            const QColor colour = placeholder_avatar_color(chat_row_id(row), title);
            const ImagePaint background = rounded_rect_paint(radius, colour);
            if (background.isNull())
                avatar->setBackground(Color::fromARGB(kPlaceholderFallback));
            else
                avatar->setBackground(background);
        } else {
            // With a picture, the background is transparent so no placeholder colour shows at the
            // edges.
            avatar->setBackground(Color::fromARGB(0x00000000u));
        }
    }
    if (auto *image = child<ImageView>(item, "avatar_img")) {
        if (avatarPath.isEmpty()) {
            // Both the image and its source are reset so a recycled cell drops the previous chat's
            // picture.
            image->resetImage();
            image->resetImageSource();
            image->setVisible(false);
        } else {
            image->setImageSource(local_file_url(avatarPath));
            image->setVisible(true);
        }
    }
    if (auto *letter = child<Label>(item, "avatar_letter")) {
        letter->setText(avatar_placeholder_letter(title));
        letter->setVisible(avatarPath.isEmpty());
    }

    const int unread = chat_row_unread(row);
    if (auto *badge = child<Container>(item, "badge")) badge->setVisible(unread > 0);
    if (auto *circle = child<ImageView>(item, "badge_circle")) {
        // The badge is fetched again from the side stored at creation and the current m_dark, and
        // its source is set only when the path changed, so a theme switch swaps the badge colour.
        const QString badgePath = unread_badge_png(circle->property(kBadgeSideProperty).toInt(), m_dark);
        if (!badgePath.isEmpty() && circle->imageSource() != local_file_url(badgePath))
            circle->setImageSource(local_file_url(badgePath));
    }
    if (auto *number = child<Label>(item, "badge_num")) number->setText(unread_badge_text(unread));

    if (auto *time = child<Label>(item, "time"))
        time->setText(format_last_activity(row.value(QStringLiteral("last_date")).toString().toLongLong()));
    if (auto *preview = child<Label>(item, "preview")) {
        preview->textStyle()->setColor(Color::fromARGB(preview_colour(m_dark)));
        // With no last text the preview falls back to the last content type, and either one is
        // flattened to one line before cutting.
        const QString text = row.value(QStringLiteral("last_text")).toString();
        // The whole preview; the label shows it cut to its lines (applyPreviewWrap).
        preview->setProperty(
            kWholePreview,
            chat_list_one_line(text.isEmpty() ? row.value(QStringLiteral("last_content_type")).toString() : text));
        // Clearing the fitted width forces applyPreviewWrap to cut the new text even when the
        // width is unchanged.
        preview->setProperty(kFittedWidth, QVariant());
    }
    // Cuts the preview now if a width is already known; otherwise the first layout frame does it.
    applyPreviewWrap(item);
}

void ChatItemProvider::onChatListLayoutFrameChanged(const QRectF &frame) {
    // Zero-width frames are ignored, so the last known width is kept.
    if (frame.width() > 0) m_listWidth = static_cast<float>(frame.width());
}

void ChatItemProvider::onChatItemLayoutFrameChanged(const QRectF &frame) {
    auto *handler = qobject_cast<LayoutUpdateHandler *>(sender());
    // The sender is the per-item handler made in createItem, and its target is the item.
    auto *item = handler ? qobject_cast<CustomListItem *>(handler->target()) : nullptr;
    if (!item || frame.width() <= 0) return;
    // The item's own width is stored for applyPreviewWrap to use while the list's width is
    // unknown.
    item->setProperty(widthPropertyName(), static_cast<float>(frame.width()));
    applyPreviewWrap(item);
}

void ChatItemProvider::applyPreviewWrap(VisualNode *item) {
    if (!item) return;
    // The list's width is preferred, and an item's own width is used only until the list reports
    // one.
    const float width = m_listWidth > 0 ? m_listWidth : item->property(widthPropertyName()).toFloat();
    // Written as !(width > 0) so a NaN width also returns.
    if (!(width > 0)) return;
    auto *badge = child<Container>(item, "badge");
    const float w = chat_preview_width(width, m_uiScale, badge && badge->isVisible());
    auto *preview = child<Label>(item, "preview");
    if (!preview) return;
    // Skips recutting when the label already has this width and its text was cut for it.
    if (preview->property(kFittedWidth).toFloat() == w && preview->maxWidth() == w && preview->preferredWidth() == w)
        return;
    preview->setMinWidth(0);
    preview->setMaxWidth(w);
    preview->setPreferredWidth(w);
    // The width is recorded before the text is set, so later calls with the same width return
    // early.
    preview->setProperty(kFittedWidth, w);
    // Painted at the whole-pixel width the frame is rounded to.
    preview->setText(fit_preview_lines(preview->property(kWholePreview).toString(), previewFont(preview), std::floor(w),
                                       preview->maxLineCount()));
}
