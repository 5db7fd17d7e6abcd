#pragma once
// Rounded backgrounds of any size drawn from one small nine-slice picture per radius and
// colour, painted once in memory: a list that scrolls through bubbles of thousands of sizes
// paints, encodes and writes nothing while it scrolls.
#include <QColor>
#include <QImage>

#include <bb/cascades/color.h>

// The nine-slice source of a rounded rectangle of radius r: (2r + 4) pixels square, its
// corners the exact antialiased quarter circles a full-size painting would have, with
// margins of r on every side. Null when r is outside 1..1024.
QImage rounded_rect_nine_slice(int r, const QColor &colour);

// A container background that draws that rounded rectangle at the container's size. The
// picture is made once per (r, colour) and shared afterwards; a null paint when r is outside
// 1..1024 (callers then fall back to a plain colour).
bb::cascades::ImagePaint rounded_rect_paint(int r, const QColor &colour);
