#include "open_ui_overlay.h"

#include <corvid/platform/system_ui.h>

#include <QFontMetrics>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>

namespace corvid::probe {

namespace {

QStringList linesOf(const QJsonObject& ui) {
    QStringList lines;
    const QString body = ui.value("body").toString();
    // A body keeps its line breaks, as the dialog shows them.
    if (!body.isEmpty()) lines << body.split(QLatin1Char('\n'));
    for (const QJsonValue& item : ui.value("items").toArray()) lines << QStringLiteral("  ") + item.toString();
    const QJsonObject box = ui.value("remember_me").toObject();
    if (!box.isEmpty())
        lines << (box.value("checked").toBool() ? QStringLiteral("[x] ") : QStringLiteral("[ ] ")) +
                     box.value("text").toString();
    QStringList buttons;
    for (const char* key : {"cancel", "confirm"}) {
        const QString label = ui.value(QLatin1String(key)).toString();
        if (!label.isEmpty()) buttons << QStringLiteral("[") + label + QStringLiteral("]");
    }
    if (!buttons.isEmpty()) lines << buttons.join(QStringLiteral("  "));
    return lines;
}

// A toast: an opaque dark strip near the bottom with its body and, when it has one, its button.
// Nothing of the screen shows through it, so its text reads alike over any content.
void paintToast(QPainter& p, const QRect& area, const QJsonObject& ui) {
    const QFontMetrics fm(p.font());
    const int margin = area.width() / 12;
    const int pad = fm.height() / 2;
    const QString button = ui.value("button").toString();
    const int h = fm.height() + 2 * pad;
    const QRect box(margin, area.height() - area.height() / 6 - h, area.width() - 2 * margin, h);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x30, 0x30, 0x30));
    p.drawRoundedRect(box, pad, pad);
    const QString label = button.isEmpty() ? QString() : QStringLiteral("[") + button + QStringLiteral("]");
    const int labelWidth = label.isEmpty() ? 0 : fm.horizontalAdvance(label) + pad;
    p.setPen(QColor(0xF0, 0xF0, 0xF0));
    const int y = box.top() + pad + fm.ascent();
    p.drawText(box.left() + pad, y,
               fm.elidedText(ui.value("body").toString(), Qt::ElideRight, box.width() - 2 * pad - labelWidth));
    if (!label.isEmpty()) {
        p.setPen(QColor(0x6A, 0xB0, 0xF0));
        p.drawText(box.right() - pad - fm.horizontalAdvance(label), y, label);
    }
}

}  // namespace

void paintOpenUis(QPixmap& picture) {
    const QJsonArray open = corvid::platform::describeOpenUis();
    if (open.isEmpty() || picture.isNull()) return;
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    // Toasts float over the screen without dimming it, the newest on top of the others (only it
    // is drawn); dialogs dim what lies behind them.
    bool dialogOpen = false;
    int newestToast = -1;
    for (int i = 0; i < open.size(); ++i) {
        if (open.at(i).toObject().value("kind").toString() == QLatin1String("toast"))
            newestToast = i;
        else
            dialogOpen = true;
    }
    if (dialogOpen) p.fillRect(picture.rect(), QColor(0, 0, 0, 110));
    QFont font = p.font();
    font.setPixelSize(qMax(14, picture.width() / 28));
    p.setFont(font);
    QFont bold = font;
    bold.setBold(true);
    const QFontMetrics fm(font);
    const int margin = picture.width() / 12;
    const int pad = fm.height() / 2;
    for (int i = 0; i < open.size(); ++i) {
        const QJsonObject ui = open.at(i).toObject();
        if (ui.value("kind").toString() == QLatin1String("toast")) {
            if (i == newestToast) paintToast(p, picture.rect(), ui);
            continue;
        }
        const QString title = ui.value("title").toString();
        const QStringList lines = linesOf(ui);
        const int h = pad * 2 + fm.height() * (lines.size() + 1) + pad;
        const QRect box(margin, (picture.height() - h) / 2, picture.width() - 2 * margin, h);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xF2, 0xF2, 0xF2));
        p.drawRoundedRect(box, pad, pad);
        p.setPen(QColor(0x20, 0x20, 0x20));
        p.setFont(bold);
        int y = box.top() + pad + fm.ascent();
        p.drawText(box.left() + pad, y, title);
        p.setFont(font);
        y += pad;
        for (const QString& line : lines) {
            y += fm.height();
            p.drawText(box.left() + pad, y, fm.elidedText(line, Qt::ElideRight, box.width() - 2 * pad));
        }
    }
}

}  // namespace corvid::probe
