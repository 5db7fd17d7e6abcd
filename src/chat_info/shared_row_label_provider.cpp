/*
 * Supplies list rows that show one label per shared item, with the text chosen by shared_row_label
 * and coloured for the list's theme.
 */
#include "chat_info/shared_row_label_provider.h"

#include "chat_info/info_screen_parts.h"

#include <bb/cascades/color.h>
#include <bb/cascades/container.h>
#include <bb/cascades/label.h>
#include <bb/cascades/layouts.h>

using namespace bb::cascades;

// Takes the first of name, text and url that is non-empty after trimming; with none, falls back to
// the media type (or "item") and the row's id, so {media_type: "photo", id: "17"} gives "photo
// 17".
QString shared_row_label(const QVariantMap &row) {
    for (const char *key : {"name", "text", "url"}) {
        const QString text = row.value(QString::fromLatin1(key)).toString().trimmed();
        if (!text.isEmpty()) return text;
    }
    const QString type = row.value(QStringLiteral("media_type")).toString();
    return QStringLiteral("%1 %2").arg(type.isEmpty() ? QStringLiteral("item") : type,
                                       row.value(QStringLiteral("id")).toString());
}

VisualNode *SharedRowLabelProvider::createItem(ListView *, const QString &) {
    auto *item = new CustomListItem();
    item->setDividerVisible(true);
    auto *root = new Container();
    root->setLayout(new DockLayout());
    root->setHorizontalAlignment(HorizontalAlignment::Fill);
    root->setVerticalAlignment(VerticalAlignment::Fill);
    root->setMinHeight(72);
    root->setLeftPadding(18);
    root->setRightPadding(18);
    Label *label = info_label(root, QString(), 90, false, true);
    label->setObjectName(QStringLiteral("shared_row_label"));
    // Long names or links wrap to at most three lines.
    label->setMaxLineCount(3);
    label->setVerticalAlignment(VerticalAlignment::Center);
    label->setHorizontalAlignment(HorizontalAlignment::Fill);
    item->setContent(root);
    return item;
}

void SharedRowLabelProvider::updateItem(ListView *list, VisualNode *item, const QString &, const QVariantList &,
                                        const QVariant &data) {
    auto *label = item ? item->findChild<Label *>(QStringLiteral("shared_row_label")) : nullptr;
    if (!label) return;
    label->setText(shared_row_label(data.toMap()));
    // The theme comes from the list's ui_dark_theme property; with no list or no such property the
    // row uses the bright theme's dark text.
    const bool dark = list && list->property("ui_dark_theme").toBool();
    label->textStyle()->setColor(Color::fromARGB(dark ? 0xFFFFFFFF : 0xFF111111));
}
