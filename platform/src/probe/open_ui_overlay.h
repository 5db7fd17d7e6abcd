#pragma once
// Offscreen, system dialogs have no window of their own; a screenshot draws the open ones
// (title, body, items, check box, buttons) over the application's picture so that people
// looking at it see what a user would.
#include <QFont>
#include <QPixmap>
#include <QRect>
#include <QStringList>

namespace corvid::probe {

void paintOpenUis(QPixmap& picture);

// Where a toast of that body (and button label, empty when none) lies in a picture of `area`:
// its box, the font it is drawn in and its body's lines. The body wraps (at word boundaries,
// anywhere inside a word longer than a line) to as many lines as it needs; a body too long for
// the picture at `base` is drawn smaller until the whole of it fits. Nothing is cut.
struct ToastLayout {
    QRect box;
    QFont font;
    QStringList lines;  // together, the body without the blanks at the line breaks
    int padding = 0;
};
ToastLayout layoutToast(const QRect& area, const QFont& base, const QString& body, const QString& button);

}  // namespace corvid::probe
