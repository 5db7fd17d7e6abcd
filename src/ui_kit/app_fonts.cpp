#include "ui_kit/app_fonts.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

QStringList application_font_families() {
    return {QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Color Emoji")};
}

bool use_application_fonts() {
    const QStringList families = application_font_families();
    const QStringList installed = QFontDatabase().families();
    // Without the text font the emoji font would become the first one and draw the digits.
    for (const QString &family : families)
        if (!installed.contains(family)) return false;
    QFont font = QApplication::font();
    font.setFamilies(families);
    QApplication::setFont(font);
    return true;
}
