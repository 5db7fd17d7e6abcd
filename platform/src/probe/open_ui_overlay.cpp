#include "open_ui_overlay.h"

#include <corvid/platform/system_ui.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>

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

QString buttonText(const QString& button) {
    return button.isEmpty() ? QString() : QStringLiteral("[") + button + QStringLiteral("]");
}

// The body's lines at that width, as a multi-line label wraps them; the blanks a line ends in
// are not drawn.
QStringList wrapLines(const QString& body, const QFont& font, int width) {
    QStringList lines;
    for (const QString& paragraph : body.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        bool any = false;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(std::max(1, width));
            lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
            any = true;
        }
        layout.endLayout();
        if (!any) lines << QString();
    }
    return lines;
}

// A toast: an opaque dark box near the bottom with its body and, when it has one, its button.
// Nothing of the screen shows through it, so its text reads alike over any content.
void paintToast(QPainter& p, const QRect& area, const QJsonObject& ui) {
    const QString button = ui.value("button").toString();
    const ToastLayout t = layoutToast(area, p.font(), ui.value("body").toString(), button);
    p.save();
    p.setFont(t.font);
    const QFontMetrics fm(t.font);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x30, 0x30, 0x30));
    p.drawRoundedRect(t.box, t.padding, t.padding);
    p.setPen(QColor(0xF0, 0xF0, 0xF0));
    int y = t.box.top() + t.padding + fm.ascent();
    for (const QString& line : t.lines) {
        p.drawText(t.box.left() + t.padding, y, line);
        y += fm.lineSpacing();
    }
    const QString label = buttonText(button);
    if (!label.isEmpty()) {
        p.setPen(QColor(0x6A, 0xB0, 0xF0));
        p.drawText(t.box.right() - t.padding - fm.horizontalAdvance(label), y - fm.lineSpacing(), label);
    }
    p.restore();
}

}  // namespace

ToastLayout layoutToast(const QRect& area, const QFont& base, const QString& body, const QString& button) {
    const int margin = area.width() / 12;
    // The box ends a sixth of the picture above its bottom and may grow up to the margin
    // below the picture's top.
    const int bottom = area.bottom() + 1 - area.height() / 6;
    const int tallest = bottom - area.top() - margin;
    ToastLayout t;
    t.font = base;
    for (;;) {
        const QFontMetrics fm(t.font);
        t.padding = fm.height() / 2;
        const QString label = buttonText(button);
        const int labelWidth = label.isEmpty() ? 0 : fm.horizontalAdvance(label) + t.padding;
        const int textWidth = area.width() - 2 * margin - 2 * t.padding - labelWidth;
        t.lines = wrapLines(body, t.font, textWidth);
        const int h = fm.lineSpacing() * int(t.lines.size()) + 2 * t.padding;
        t.box = QRect(area.left() + margin, bottom - h, area.width() - 2 * margin, h);
        const int pixels = t.font.pixelSize() > 0 ? t.font.pixelSize() : QFontInfo(t.font).pixelSize();
        if (h <= tallest || pixels <= 6) break;
        t.font.setPixelSize(pixels - 1);
    }
    return t;
}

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
