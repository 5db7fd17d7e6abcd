/*
 * Works out the display's pixel size, physical size and resolution, first match wins. A size set
 * in-process through setDisplayOverride comes first, then a CORVID_DISPLAY spec, then the window
 * size from CORVID_UI_WINDOW_SIZE (default 768x1280) with millimetres derived from
 * kDefaultPixelsPerInch. resolution() returns pixels per metre, either given in the spec or
 * derived from pixels and millimetres.
 */
#include <bb/device/DisplayInfo.h>

#include <QRegularExpression>

namespace corvid::platform {

namespace {
QSize g_pixels;
QSizeF g_millimetres;
}  // namespace

QSize applicationWindowSize() {
    // "1080x1920" gives two positive parts; a missing "x", a non-number (toInt gives 0) or a zero
    // side falls back to 768x1280.
    const QList<QByteArray> parts = qgetenv("CORVID_UI_WINDOW_SIZE").split('x');
    if (parts.size() == 2 && parts[0].toInt() > 0 && parts[1].toInt() > 0)
        return QSize(parts[0].toInt(), parts[1].toInt());
    return QSize(768, 1280);
}

void setDisplayOverride(const QSize& pixels, const QSizeF& millimetres) {
    g_pixels = pixels;
    g_millimetres = millimetres;
}

// Accepts "720x1280@62x110": pixels, then millimetres with optional fractions. The outputs are
// written only on success; a zero pixel side or non-positive millimetres fail.
bool parseDisplaySpec(const QString& text, QSize* pixels, QSizeF* millimetres) {
    static const QRegularExpression re(
        QStringLiteral("^(\\d{1,5})x(\\d{1,5})@(\\d{1,4}(?:\\.\\d+)?)x(\\d{1,4}(?:\\.\\d+)?)$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch()) return false;
    const QSize px(m.captured(1).toInt(), m.captured(2).toInt());
    const QSizeF mm(m.captured(3).toDouble(), m.captured(4).toDouble());
    if (px.isEmpty() || mm.width() <= 0 || mm.height() <= 0) return false;
    *pixels = px;
    *millimetres = mm;
    return true;
}

// After a slash comes the resolution itself, as in "720x1280@62x110/11600x11600". Without one, the
// resolution is cleared so that DisplayInfo::resolution() derives it.
bool parseDisplaySpecWithResolution(const QString& text, QSize* pixels, QSizeF* millimetres, QSizeF* resolution) {
    const QString t = text.trimmed();
    const int slash = t.indexOf(QLatin1Char('/'));
    if (slash < 0) {
        if (!parseDisplaySpec(t, pixels, millimetres)) return false;
        *resolution = QSizeF();
        return true;
    }
    static const QRegularExpression sizes(
        QStringLiteral("^(\\d{1,5})x(\\d{1,5})@(\\d{1,4}(?:\\.\\d+)?)x(\\d{1,4}(?:\\.\\d+)?)$"));
    static const QRegularExpression ppm(QStringLiteral("^(\\d{1,7}(?:\\.\\d+)?)x(\\d{1,7}(?:\\.\\d+)?)$"));
    const auto m = sizes.match(t.left(slash));
    const auto r = ppm.match(t.mid(slash + 1));
    if (!m.hasMatch() || !r.hasMatch()) return false;
    const QSize px(m.captured(1).toInt(), m.captured(2).toInt());
    if (px.isEmpty()) return false;
    *pixels = px;
    *millimetres = QSizeF(m.captured(3).toDouble(), m.captured(4).toDouble());
    *resolution = QSizeF(r.captured(1).toDouble(), r.captured(2).toDouble());
    return true;
}

}  // namespace corvid::platform

namespace bb::device {

DisplayInfo::DisplayInfo(QObject* parent) : QObject(parent) {
    using namespace corvid::platform;
    // A default QSize is invalid, so the override applies only after setDisplayOverride was given
    // a non-empty size.
    if (g_pixels.isValid() && !g_pixels.isEmpty()) {
        m_pixels = g_pixels;
        m_millimetres = g_millimetres;
        return;
    }
    // The parser writes nothing when it fails, so an unset or malformed variable leaves the
    // members for the fallback below.
    if (parseDisplaySpecWithResolution(qEnvironmentVariable("CORVID_DISPLAY"), &m_pixels, &m_millimetres,
                                       &m_resolution))
        return;
    m_pixels = applicationWindowSize();
    m_millimetres = QSizeF(m_pixels) * (25.4 / kDefaultPixelsPerInch);
}

QSizeF DisplayInfo::resolution() const {
    // Otherwise derived: 720 px over 62 mm gives 720 * 1000 / 62, about 11613 pixels per metre.
    if (!m_resolution.isEmpty()) return m_resolution;
    // Guards the divisions below against zero or negative millimetres.
    if (m_millimetres.width() <= 0 || m_millimetres.height() <= 0) return QSizeF(0, 0);
    return QSizeF(m_pixels.width() * 1000.0 / m_millimetres.width(),
                  m_pixels.height() * 1000.0 / m_millimetres.height());
}

}  // namespace bb::device
