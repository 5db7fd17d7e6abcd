// The interface's look: the theme setting and its application to the controls that exist,
// the interface scale of this run, and the menu and back icons.
#include "controller.h"

#include "theme.h"
#include "ui_scale.h"

#include <bb/cascades/application.h>
#include <bb/cascades/color.h>
#include <bb/cascades/container.h>
#include <bb/cascades/imageview.h>
#include <bb/cascades/label.h>
#include <bb/cascades/listview.h>
#include <bb/cascades/themesupport.h>
#include <bb/device/DisplayInfo>

#include <QDir>
#include <cstdio>

using namespace bb::cascades;

// A missing setting file gives dark. The value takes effect on screen only through applyTheme.
void DuVezudOzoda::loadThemeSetting() { darkTheme = load_theme_setting(dataDir()); }

// Does nothing at all, not even the icon swap, when there is no application or no theme support.
// Controls built later take their colours from darkTheme when they are created.
void DuVezudOzoda::applyTheme() {
    ThemeSupport *support = m_application ? m_application->themeSupport() : nullptr;
    if (!support) return;
    support->setVisualStyle(darkTheme ? VisualStyle::Dark : VisualStyle::Bright);
    updateTabMenuIcons();
    // The flag is exposed to the messages list as a dynamic property under this name.
    if (messagesList) messagesList->setProperty("ui_dark_theme", darkTheme);
    const Color bar = Color::fromARGB(theme_color(ThemeRole::Bar, darkTheme));
    // Either screen's bar may still be null when this runs before that screen is built.
    for (Container *header : {loginHeaderBar, chatListHeaderBar})
        if (header) header->setBackground(bar);
    if (loginTitleLabel)
        loginTitleLabel->textStyle()->setColor(Color::fromARGB(theme_color(ThemeRole::Text, darkTheme)));
}

// Precedence: a valid CORVID_UI_SCALE override wins, then a fixed saved mode, then the automatic
// scale from the display. The override's log shows the clamped value.
float DuVezudOzoda::detectUiScale() {
    const QString overrideText = qEnvironmentVariable("CORVID_UI_SCALE");
    float scale = 1.0f;
    if (ui_scale_override(overrideText, &scale)) {
        appendLog(QStringLiteral("ui: CORVID_UI_SCALE=%1\n").arg(scale, 0, 'f', 2));
        return scale;
    }
    const QString mode = read_ui_scale_mode(dataDir());
    float fixed = 0;
    bool hasFixed = false;
    // Small mode is handled here rather than through fixed_ui_scale_for_mode so the font details
    // can be logged; the resulting value is the same, and the clamp below repeats the one in
    // small_ui_scale. fontH and base8H always come back as -1.
    if (mode == QLatin1String("small")) {
        double systemPt = -1.0;
        int fontH = -1, base8H = -1;
        float fontScale = systemFontScaleToPt8(&systemPt, &fontH, &base8H);
        if (fontScale < 1.0f) fontScale = 1.0f;
        fixed = small_ui_scale(fontScale);
        hasFixed = true;
        appendLog(QStringLiteral("ui: system_font_pt=%1 font_h=%2 base8_h=%3 font_scale=%4 small_effective=%5\n")
                      .arg(systemPt, 0, 'f', 1)
                      .arg(fontH)
                      .arg(base8H)
                      .arg(fontScale, 0, 'f', 2)
                      .arg(fixed, 0, 'f', 2));
    } else {
        // The font scale passed here is unused for the other modes. "auto" and numbers of 0.1 or
        // less return false.
        hasFixed = fixed_ui_scale_for_mode(mode, 1.0f, &fixed);
    }

    bb::device::DisplayInfo display;
    const QSize pixels = display.pixelSize();
    // The automatic scale is computed even when a fixed mode wins, so that both logs can report
    // it.
    const float automatic = auto_ui_scale(pixels);
    const float result = hasFixed ? fixed : automatic;

    std::fprintf(stderr, "ui: ui_scale=%.2f ui_scale_mode=%s\n", result, mode.toUtf8().constData());
    // These density estimates are only logged and never change the result.
    if (uiDebug) {
        const QSizeF mm = display.physicalSize();
        const QSizeF ppm = display.resolution();
        // Pixels per inch from pixels and millimetres: 720 px across 50.8 mm gives 360. Both
        // helpers return -1 when the input is missing.
        auto density_mm = [](int px, double millimetres) { return millimetres > 0.1 ? px * 25.4 / millimetres : -1.0; };
        auto density_ppm = [](double perMetre) { return perMetre > 0.1 ? perMetre * 0.0254 : -1.0; };
        // Only densities from 100 to 800 count. Both axes are averaged when both count, the
        // physical size is preferred over the resolution, and -1 is used when neither counts.
        auto counts = [](double d) { return d >= 100 && d <= 800; };
        auto combine = [&](double x, double y) {
            if (counts(x) && counts(y)) return (x + y) / 2;
            if (counts(x)) return x;
            if (counts(y)) return y;
            return -1.0;
        };
        const double mmX = density_mm(pixels.width(), mm.width()), mmY = density_mm(pixels.height(), mm.height());
        const double ppmX = density_ppm(ppm.width()), ppmY = density_ppm(ppm.height());
        const double fromMm = combine(mmX, mmY), fromPpm = combine(ppmX, ppmY);
        const char *source = counts(fromMm) ? "mm" : (counts(fromPpm) ? "ppm" : "none");
        const double used = counts(fromMm) ? fromMm : (counts(fromPpm) ? fromPpm : -1.0);
        std::fprintf(stderr,
                     "ui: display_px=%dx%d display_mm=%.1fx%.1f res_ppm=%.1fx%.1f ppi_mm=%.1fx%.1f ppi_ppm=%.1fx%.1f "
                     "ppi_used=%.1f(%s) ui_scale_auto=%.2f\n",
                     pixels.width(), pixels.height(), mm.width(), mm.height(), ppm.width(), ppm.height(), mmX, mmY,
                     ppmX, ppmY, used, source, automatic);
    }
    appendLog(QStringLiteral("ui: display_px=%1x%2 ui_scale=%3\n")
                  .arg(pixels.width())
                  .arg(pixels.height())
                  .arg(result, 0, 'f', 2));
    return result;
}

// Reads darkTheme at call time, so it gives the right file only after loadThemeSetting has run.
QUrl DuVezudOzoda::tabMenuIconUrl() const {
    return QUrl::fromLocalFile(QDir(appDir()).absoluteFilePath(theme_icon_path(ThemeIcon::Menu, darkTheme)));
}

QUrl DuVezudOzoda::backIconUrl() const {
    return QUrl::fromLocalFile(QDir(appDir()).absoluteFilePath(back_icon_path()));
}

void DuVezudOzoda::updateTabMenuIcons() {
    const QUrl icon = tabMenuIconUrl();
    // QPointer entries turn null once their view is deleted, so deleted views are skipped.
    for (const QPointer<ImageView> &view : menuIconViews)
        if (view) view->setImageSource(icon);
}
