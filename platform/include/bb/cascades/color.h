/*
 * Value types for colours and container backgrounds. A Color either carries a QColor or is null,
 * and an ImagePaint carries a source URL, an in-memory Image, or neither.
 */
#pragma once
// Colours and background paints.

#include <QColor>
#include <QMetaType>
#include <QUrl>

#include "enums.h"
#include "image.h"

namespace bb::cascades {

class Color {
public:
    Color() = default;  // a null colour: "no colour set"
    // The argument is read as 0xAARRGGBB, so 0x80FF0000 is half-transparent red.
    static Color fromARGB(unsigned int argb) { return Color(QColor::fromRgba(argb)); }
    static Color fromRGBA(float r, float g, float b, float a = 1.0f) { return Color(QColor::fromRgbF(r, g, b, a)); }
    static const Color Transparent;
    static const Color White;
    static const Color Black;
    static const Color Red;
    static const Color Green;
    static const Color Blue;
    static const Color Gray;
    static const Color DarkGray;
    static const Color LightGray;

    bool isNull() const { return !m_valid; }
    QColor toQColor() const { return m_color; }
    unsigned int argb() const { return m_color.rgba(); }
    // Null colours all compare equal, and a null colour never equals a set one, not even
    // Transparent.
    bool operator==(const Color& o) const { return m_valid == o.m_valid && m_color == o.m_color; }
    bool operator!=(const Color& o) const { return !(*this == o); }

private:
    // Only this constructor sets m_valid, so a default-built Color is the only null one; fromARGB
    // and fromRGBA always give a non-null Color.
    explicit Color(const QColor& c) : m_color(c), m_valid(true) {}
    QColor m_color;
    bool m_valid = false;
};

// A picture used as a container background.
class ImagePaint {
public:
    ImagePaint() = default;
    explicit ImagePaint(const QUrl& imageSource, RepeatPattern::Type repeat = RepeatPattern::NoRepeat)
        : m_source(imageSource), m_repeat(repeat) {}
    // A picture held in memory (nine-slice when it has margins): nothing is read from disk.
    explicit ImagePaint(const Image& image, RepeatPattern::Type repeat = RepeatPattern::NoRepeat)
        : m_image(image), m_repeat(repeat) {}
    QUrl imageSource() const { return m_source; }
    Image image() const { return m_image; }
    RepeatPattern::Type repeatPattern() const { return m_repeat; }
    // Each non-default constructor fills only one of source and image, so a paint is null only
    // when built by default or from an empty URL or a null Image.
    bool isNull() const { return m_source.isEmpty() && m_image.isNull(); }

private:
    QUrl m_source;
    Image m_image;
    RepeatPattern::Type m_repeat = RepeatPattern::NoRepeat;
};

}  // namespace bb::cascades

// Lets a Color be stored in a QVariant.
Q_DECLARE_METATYPE(bb::cascades::Color)
