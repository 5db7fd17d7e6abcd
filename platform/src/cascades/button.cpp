/*
 * A push button that measures its width from its text and optional icon, and has a fixed height of
 * 80. It paints a rounded face in light or dark theme colours, at half opacity when disabled, and
 * emits clicked on tap only when enabled.
 */
#include "bb/cascades/button.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "bb/cascades/image.h"
#include "bb/cascades/label.h"
#include "bb/cascades/themesupport.h"

namespace bb::cascades {

namespace {
// Measuring and painting use the same fixed pixel size, so the measured width fits the drawn text.
QFont buttonFont(QFont f) {
    f.setPixelSize(int(TextStyle::DefaultPixelSize));
    return f;
}
constexpr qreal kMinButtonHeight = 80;
constexpr qreal kButtonPadding = 24;
}  // namespace

Button::Button(Container* parent) : Control(parent) {}

void Button::setText(const QString& text) {
    m_text = text;
    changed();
}

void Button::setImageSource(const QUrl& source) {
    m_imageSource = source;
    changed();
}

bool Button::handleTap(const QPointF&) {
    if (!isEnabled()) return true;  // a disabled button still takes the tap, doing nothing
    emit clicked();
    return true;
}

qreal Button::contentNaturalWidth(qreal) {
    const qreal textW = QFontMetricsF(buttonFont(font())).horizontalAdvance(m_text);
    const qreal imageW = m_imageSource.isEmpty() ? 0 : 64;
    // The width is the text width, plus 64 with an icon, plus 24 of padding on each side, rounded
    // up and at least 160. Text 100.3 wide without an icon gives 148.3, which is raised to 160.
    return std::ceil(std::max<qreal>(160, textW + imageW + 2 * kButtonPadding));
}

qreal Button::contentHeightAt(qreal) { return kMinButtonHeight; }

void Button::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isEnabled() ? paintOpacity() : paintOpacity() * 0.5);
    const bool dark = currentVisualStyle() == VisualStyle::Dark;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    p.fillPath(path, dark ? QColor(0x3a, 0x3a, 0x3a) : QColor(0xe6, 0xe6, 0xe6));
    p.setPen(dark ? QColor(0x60, 0x60, 0x60) : QColor(0xb0, 0xb0, 0xb0));
    p.drawPath(path);
    QRectF textRect = rect();
    const QImage icon = loadCachedImage(localPathForUrl(m_imageSource));
    if (!icon.isNull()) {
        // The icon is at most 48 pixels square and shrinks with a short button. It sits at the
        // left, and the text is centred in the space to its right.
        const qreal side = std::min<qreal>(48, height() - 16);
        const QRectF iconRect(kButtonPadding / 2, (height() - side) / 2, side, side);
        p.drawImage(iconRect, icon);
        textRect.setLeft(iconRect.right());
    }
    p.setFont(buttonFont(font()));
    p.setPen(themeTextColor());
    p.drawText(textRect, Qt::AlignCenter, m_text);
}

}  // namespace bb::cascades
