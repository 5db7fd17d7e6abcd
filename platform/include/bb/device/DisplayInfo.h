#pragma once
// The primary display: size in pixels, physical size in millimetres and
// resolution in pixels per metre. Values come from CORVID_DISPLAY
// ("<w>x<h>@<mm_w>x<mm_h>", e.g. "1440x1440@83x83", optionally followed by
// "/<ppm_x>x<ppm_y>", a resolution that need not match the physical size, which
// may then be 0x0), or a test's setDisplayOverride, or else the Qt primary screen.

#include <QObject>
#include <QSize>
#include <QSizeF>

namespace bb::device {

class DisplayInfo : public QObject {
    Q_OBJECT
public:
    explicit DisplayInfo(QObject* parent = nullptr);
    bool isValid() const { return m_pixels.isValid() && !m_pixels.isEmpty(); }
    QSize pixelSize() const { return m_pixels; }
    QSizeF physicalSize() const { return m_millimetres; }
    // Pixels per metre in each direction; (0, 0) when the physical size is unknown.
    QSizeF resolution() const;

private:
    QSize m_pixels;
    QSizeF m_millimetres;
    QSizeF m_resolution;  // set apart from the physical size; empty: derived from it
};

}  // namespace bb::device

namespace corvid::platform {
// Every DisplayInfo made afterwards reports these; an invalid size clears it.
void setDisplayOverride(const QSize& pixels, const QSizeF& millimetres);
// Parses "<w>x<h>@<mm_w>x<mm_h>"; false when malformed or not positive.
bool parseDisplaySpec(const QString& text, QSize* pixels, QSizeF* millimetres);
// The same with an optional "/<ppm_x>x<ppm_y>" resolution (empty when not given); with it
// the physical size may be 0x0.
bool parseDisplaySpecWithResolution(const QString& text, QSize* pixels, QSizeF* millimetres, QSizeF* resolution);
}  // namespace corvid::platform
