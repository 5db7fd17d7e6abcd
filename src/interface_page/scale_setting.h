#pragma once
// The saved interface scale mode as the interface page shows and writes it, and the text
// about the display the automatic choice is based on.
#include <QSize>
#include <QSizeF>
#include <QString>

// "Auto", "Small", "Normal", "Large", "Custom (0.90)" for a number, "Auto" for anything else.
QString ui_scale_display_name(const QString &mode);
// Replaces "ui_scale.txt" with the mode (trimmed, lower-cased) and a line feed, whole or not
// at all; false when the file cannot be written (the earlier file stays).
bool write_ui_scale_mode(const QString &dataDir, const QString &mode);

// What the display and the system font report.
struct DisplayFacts {
    QSize pixels;
    QSizeF millimetres;
    QSizeF pixelsPerMetre;
    double systemPt = -1;    // -1 when the system does not tell
    double fontScale = 1.0;  // the system font scale, raised to at least 1.0
};
// The scale a saved mode stands for on that display (the environment override is not read).
float selected_ui_scale(const QString &mode, const DisplayFacts &facts);
// The six lines of the display information: pixels, physical size, PPI and its source, font,
// automatic scale and the selected scale of the mode.
QString format_display_info_text(const DisplayFacts &facts, const QString &mode);
