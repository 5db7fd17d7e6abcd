#pragma once
// Where the reaction chips under a bubble go: one line after the other, left to right, a gap
// apart, starting a new line where the next chip would pass the row's width, so that every
// chip shown is whole however many there are and however large the interface is.
#include <QPointF>
#include <QVector>

struct ReactionChipLines {
    QVector<QPointF> places;  // the top left of each chip, in the order given
    float height = 0;         // of all the lines
};

// widths: each chip's own width; a chip wider than the row alone starts a line of its own.
ReactionChipLines reaction_chip_lines(const QVector<float> &widths, float chipHeight, float gap, float rowWidth);

// The width the chips take on one line.
float reaction_chips_one_line_width(const QVector<float> &widths, float gap);
