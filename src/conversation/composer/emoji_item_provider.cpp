/*
 * Builds and fills the emoji grid's cells. createItem makes a transparent clipped cell holding one
 * centred plain-text label whose size comes from the UI scale, and updateItem writes the emoji
 * into that label and colours it for the list's theme.
 */
#include "conversation/composer/emoji_item_provider.h"

#include "conversation/composer/composer_metrics.h"
#include "ui_kit/message_list_values.h"

#include <bb/cascades/color.h>
#include <bb/cascades/container.h>
#include <bb/cascades/label.h>
#include <bb/cascades/layouts.h>

using namespace bb::cascades;

EmojiItemProvider::EmojiItemProvider(float uiScale, QObject *parent) : ListItemProvider(parent), m_uiScale(uiScale) {}

VisualNode *EmojiItemProvider::createItem(ListView *, const QString &) {
    auto *item = new CustomListItem();
    item->setDividerVisible(false);
    auto *cell = new Container();
    cell->setLayout(new DockLayout());
    cell->setHorizontalAlignment(HorizontalAlignment::Fill);
    cell->setVerticalAlignment(VerticalAlignment::Fill);
    cell->setClipContentToBounds(true);
    // Fully transparent, so only the emoji itself is drawn.
    cell->setBackground(Color::fromARGB(0x00000000));
    auto *label = new Label(cell);
    // updateItem finds the label by this name, so the two must match.
    label->setObjectName(QStringLiteral("emoji_label"));
    label->setTextFormat(TextFormat::Plain);
    label->setHorizontalAlignment(HorizontalAlignment::Center);
    label->setVerticalAlignment(VerticalAlignment::Center);
    label->textStyle()->setTextAlign(TextAlign::Center);
    label->textStyle()->setFontSize(FontSize::PercentageValue);
    // The font is a percentage value scaled through composer_metrics by the scale given at
    // construction.
    label->textStyle()->setFontSizeValue(composer_metrics(m_uiScale).emojiFont);
    item->setContent(cell);
    return item;
}

void EmojiItemProvider::updateItem(ListView *list, VisualNode *item, const QString &, const QVariantList &,
                                   const QVariant &data) {
    if (!item) return;
    auto *label = item->findChild<Label *>(QStringLiteral("emoji_label"));
    if (!label) return;
    label->setText(data.toString());
    // A missing list counts as dark, so the emoji is drawn white.
    const bool dark = !list || list->property(listvalue::kDarkTheme).toBool();
    label->textStyle()->setColor(Color::fromARGB(dark ? 0xFFFFFFFF : 0xFF111111));
}
