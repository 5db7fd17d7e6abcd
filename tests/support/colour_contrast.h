#pragma once
// How far apart two colours read: the contrast ratio of their relative luminances (sRGB
// channels made linear), from 1:1 to 21:1, as the interface's colours are held to it (text
// 4.5:1 on what is behind it, badges and icons 3:1).
#include <QRgb>

#include <cmath>
#include <utility>

namespace colour_contrast {

inline double linearChannel(int value) {
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

inline double luminance(QRgb c) {
    return 0.2126 * linearChannel(qRed(c)) + 0.7152 * linearChannel(qGreen(c)) + 0.0722 * linearChannel(qBlue(c));
}

inline double contrast(QRgb a, QRgb b) {
    double la = luminance(a), lb = luminance(b);
    if (la < lb) std::swap(la, lb);
    return (la + 0.05) / (lb + 0.05);
}

}  // namespace colour_contrast
