#pragma once
// The primary display: size in pixels, physical size in millimetres and
// resolution in pixels per metre. The device's screen is the application's window,
// so nothing here comes from the host's screens (an offscreen platform's or a
// virtual X server's would change every size with the host). Values come from a
// test's setDisplayOverride, else CORVID_DISPLAY ("<w>x<h>@<mm_w>x<mm_h>", e.g.
// "720x1280@62x110", optionally followed by "/<ppm_x>x<ppm_y>", a resolution that
// need not match the physical size, which may then be 0x0), else the window's
// size (applicationWindowSize) at kDefaultPixelsPerInch.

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
// The density of the screen when CORVID_DISPLAY does not give one: a handset's.
constexpr double kDefaultPixelsPerInch = 356.0;
// The application window's size: CORVID_UI_WINDOW_SIZE ("<w>x<h>"), else 768x1280.
QSize applicationWindowSize();
// Every DisplayInfo made afterwards reports these; an invalid size clears it.
void setDisplayOverride(const QSize& pixels, const QSizeF& millimetres);
// Parses "<w>x<h>@<mm_w>x<mm_h>"; false when malformed or not positive.
bool parseDisplaySpec(const QString& text, QSize* pixels, QSizeF* millimetres);
// The same with an optional "/<ppm_x>x<ppm_y>" resolution (empty when not given); with it
// the physical size may be 0x0.
bool parseDisplaySpecWithResolution(const QString& text, QSize* pixels, QSizeF* millimetres, QSizeF* resolution);
}  // namespace corvid::platform
