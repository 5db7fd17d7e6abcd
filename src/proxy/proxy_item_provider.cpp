/*
 * Builds and fills the rows of the proxy server list. createItem makes a fixed-height row with a
 * text label, a hidden check mark and a one-pixel separator. It names the label and the check so
 * updateItem can find them again when the list binds a row map to the row. Colours are read from
 * the list's dark-theme property only when a row is made, so a theme change needs new rows.
 */
#include "proxy/proxy_item_provider.h"

#include "ui_kit/layout_helpers.h"
#include "ui_kit/message_list_values.h"

#include <bb/cascades/color.h>
#include <bb/cascades/container.h>
#include <bb/cascades/imageview.h>
#include <bb/cascades/label.h>
#include <bb/cascades/layouts.h>

#include <QUrl>

#include <algorithm>

using namespace bb::cascades;

namespace {
float clampf(float v, float lo, float hi) { return std::min(hi, std::max(lo, v)); }
}  // namespace

ProxyItemProvider::ProxyItemProvider(float uiScale, const QString &appDir, QObject *parent)
    : ListItemProvider(parent), m_scale(uiScale), m_appDir(appDir) {}

ProxyItemProvider::Metrics ProxyItemProvider::metricsFor(float uiScale) {
    // Example: uiScale 1.5 gives l = 1.15 and f = 1.0, so rows of 110.4, checks of 73.6 and a 90%
    // font. uiScale 0.5 gives 48 and 32, which are raised to the floors 64 and 40, with a 45%
    // font.
    const float l = clampf(uiScale, 0.35f, 1.15f);
    const float f = clampf(uiScale, 0.35f, 1.0f);
    return {std::max(96 * l, 64.0f), std::max(64 * l, 40.0f), 90 * f};
}

VisualNode *ProxyItemProvider::createItem(ListView *list, const QString &) {
    const float l = clampf(m_scale, 0.35f, 1.15f);
    const Metrics m = metricsFor(m_scale);
    const bool dark = list && list->property(listvalue::kDarkTheme).toBool();

    auto *item = new CustomListItem();
    item->setDividerVisible(false);
    auto *column = new Container();
    column->setLayout(stack_layout(LayoutOrientation::TopToBottom));
    column->setHorizontalAlignment(HorizontalAlignment::Fill);

    auto *row = new Container(column);
    row->setLayout(stack_layout(LayoutOrientation::LeftToRight));
    row->setHorizontalAlignment(HorizontalAlignment::Fill);
    // Preferred, minimum and maximum height are all the row height, and clipping keeps long text
    // inside it.
    row->setPreferredHeight(m.rowHeight);
    row->setMinHeight(m.rowHeight);
    row->setMaxHeight(m.rowHeight);
    row->setLeftPadding(18 * l);
    row->setRightPadding(18 * l);
    row->setTopPadding(8 * l);
    row->setBottomPadding(8 * l);
    row->setClipContentToBounds(true);

    auto *text = new Label(row);
    text->setObjectName(QStringLiteral("proxy_text"));
    text->setTextFormat(TextFormat::Plain);
    // The label takes the row's spare width and may shrink to zero, so the check box beside it is
    // not pushed out.
    set_quota(text, 1);
    text->setMinWidth(0);
    text->setVerticalAlignment(VerticalAlignment::Center);
    text->textStyle()->setFontSize(FontSize::PercentageValue);
    text->textStyle()->setFontSizeValue(m.fontPercent);
    text->textStyle()->setColor(Color::fromARGB(dark ? 0xFFFFFFFFu : 0xFF000000u));

    auto *box = new Container(row);
    box->setLayout(new DockLayout());
    box->setPreferredSize(m.checkSide, m.checkSide);
    box->setVerticalAlignment(VerticalAlignment::Center);
    auto *check = new ImageView(box);
    check->setObjectName(QStringLiteral("proxy_check"));
    check->setImageSource(QUrl::fromLocalFile(m_appDir + QStringLiteral("/assets/osicons/success_checkmark.png")));
    check->setScalingMethod(ScalingMethod::None);
    check->setPreferredSize(m.checkSide, m.checkSide);
    check->setHorizontalAlignment(HorizontalAlignment::Center);
    check->setVerticalAlignment(VerticalAlignment::Center);
    // Hidden until updateItem sees "active" true for the row.
    check->setVisible(false);

    auto *separator = new Container(column);
    separator->setHorizontalAlignment(HorizontalAlignment::Fill);
    separator->setPreferredHeight(1);
    separator->setMinHeight(1);
    separator->setMaxHeight(1);
    separator->setBackground(Color::fromARGB(dark ? 0x4DFFFFFFu : 0x33000000u));

    item->setContent(column);
    return item;
}

void ProxyItemProvider::updateItem(ListView *, VisualNode *item, const QString &, const QVariantList &,
                                   const QVariant &data) {
    if (!item) return;
    const QVariantMap row = data.toMap();
    // Lookups go by object name, so a row without these names is left as it is. A missing "port"
    // reads as 0.
    if (auto *text = item->findChild<Label *>(QStringLiteral("proxy_text")))
        text->setText(QStringLiteral("%1:%2")
                          .arg(row.value(QStringLiteral("server")).toString())
                          .arg(row.value(QStringLiteral("port")).toInt()));
    if (auto *check = item->findChild<ImageView *>(QStringLiteral("proxy_check")))
        check->setVisible(row.value(QStringLiteral("active")).toBool());
}
