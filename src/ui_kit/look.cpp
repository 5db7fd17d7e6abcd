// The interface's look: the theme setting, the interface scale of this run, the shared header
// controls and the walk over the parts when the theme is applied.
#include "ui_kit/look.h"
#include "ui_kit/layout_helpers.h"

#include "ui_kit/ui_scale.h"

#include <bb/cascades/color.h>
#include <bb/cascades/container.h>
#include <bb/cascades/gestures.h>
#include <bb/cascades/imageview.h>
#include <bb/cascades/layouts.h>
#include <bb/cascades/themesupport.h>
#include <bb/device/DisplayInfo>

#include <QDir>
#include <cstdio>

using namespace bb::cascades;

namespace {}  // namespace

// The theme stays dark and the scale 1 until loadThemeSetting and detectUiScale run.
Look::Look(const QString &appDir, const QString &dataDir) : m_appDir(appDir), m_dataDir(dataDir) {}

void Look::loadThemeSetting() { m_dark = load_theme_setting(m_dataDir); }

// Precedence: the CORVID_UI_SCALE override, then the saved mode, then the automatic scale from the
// display's pixel size.
float Look::detectUiScale(bool debug, const std::function<void(const QString &)> &log) {
    const QString overrideText = qEnvironmentVariable("CORVID_UI_SCALE");
    float scale = 1.0f;
    float given = 1.0f;
    // The override wins outright: the display is not read and no standard-error line is written.
    if (ui_scale_override(overrideText, &scale, &given)) {
        // The value as set, so that a clamped one shows what was asked for.
        log(QStringLiteral("ui: CORVID_UI_SCALE=%1").arg(given, 0, 'f', 2));
        m_scale = scale;
        return scale;
    }
    const QString mode = read_ui_scale_mode(m_dataDir);
    float fixed = 0;
    bool hasFixed = false;
    if (mode == QLatin1String("small")) {
        double systemPt = -1.0;
        int fontH = -1, base8H = -1;
        float fontScale = systemFontScaleToPt8(&systemPt, &fontH, &base8H);
        // The system font scale is floored at 1, so a small system font never shrinks "small"
        // below its base.
        if (fontScale < 1.0f) fontScale = 1.0f;
        fixed = small_ui_scale(fontScale);
        hasFixed = true;
        log(QStringLiteral("ui: system_font_pt=%1 font_h=%2 base8_h=%3 font_scale=%4 small_effective=%5")
                .arg(systemPt, 0, 'f', 1)
                .arg(fontH)
                .arg(base8H)
                .arg(fontScale, 0, 'f', 2)
                .arg(fixed, 0, 'f', 2));
    } else {
        // When the mode names no fixed scale, hasFixed stays false and the automatic scale is
        // used.
        hasFixed = fixed_ui_scale_for_mode(mode, 1.0f, &fixed);
    }

    // The automatic scale is computed even when a fixed one wins, because the debug line reports
    // it.
    bb::device::DisplayInfo display;
    const QSize pixels = display.pixelSize();
    const float automatic = auto_ui_scale(pixels);
    const float result = hasFixed ? fixed : automatic;

    std::fprintf(stderr, "ui: ui_scale=%.2f ui_scale_mode=%s\n", result, mode.toUtf8().constData());
    if (debug) {
        const QSizeF mm = display.physicalSize();
        const QSizeF ppm = display.resolution();
        // Dots per inch from pixels over millimetres: 720 px over 91.44 mm gives 720 × 25.4 /
        // 91.44 = 200. Sizes of 0.1 mm or less give -1.
        auto density_mm = [](int px, double millimetres) { return millimetres > 0.1 ? px * 25.4 / millimetres : -1.0; };
        // From pixels per metre: 7874 × 0.0254 ≈ 200 per inch.
        auto density_ppm = [](double perMetre) { return perMetre > 0.1 ? perMetre * 0.0254 : -1.0; };
        // Only densities from 100 to 800 count as plausible.
        auto counts = [](double d) { return d >= 100 && d <= 800; };
        // Averages both axes when both count, else takes the one that counts, else gives -1.
        auto combine = [&](double x, double y) {
            if (counts(x) && counts(y)) return (x + y) / 2;
            if (counts(x)) return x;
            if (counts(y)) return y;
            return -1.0;
        };
        const double mmX = density_mm(pixels.width(), mm.width()), mmY = density_mm(pixels.height(), mm.height());
        const double ppmX = density_ppm(ppm.width()), ppmY = density_ppm(ppm.height());
        const double fromMm = combine(mmX, mmY), fromPpm = combine(ppmX, ppmY);
        // Prefers the millimetre figure over the per-metre one; this only feeds the diagnostics,
        // not the result.
        const char *source = counts(fromMm) ? "mm" : (counts(fromPpm) ? "ppm" : "none");
        const double used = counts(fromMm) ? fromMm : (counts(fromPpm) ? fromPpm : -1.0);
        std::fprintf(stderr,
                     "ui: display_px=%dx%d display_mm=%.1fx%.1f res_ppm=%.1fx%.1f ppi_mm=%.1fx%.1f ppi_ppm=%.1fx%.1f "
                     "ppi_used=%.1f(%s) ui_scale_auto=%.2f\n",
                     pixels.width(), pixels.height(), mm.width(), mm.height(), ppm.width(), ppm.height(), mmX, mmY,
                     ppmX, ppmY, used, source, automatic);
    }
    log(QStringLiteral("ui: display_px=%1x%2 ui_scale=%3")
            .arg(pixels.width())
            .arg(pixels.height())
            .arg(result, 0, 'f', 2));
    // Kept so that later header bars and buttons size themselves from it.
    m_scale = result;
    return result;
}

QUrl Look::tabMenuIconUrl() const {
    // The menu icon's path depends on the theme and is made absolute against the program's folder.
    return QUrl::fromLocalFile(QDir(m_appDir).absoluteFilePath(theme_icon_path(ThemeIcon::Menu, m_dark)));
}

QUrl Look::backIconUrl() const { return QUrl::fromLocalFile(QDir(m_appDir).absoluteFilePath(back_icon_path())); }

Container *Look::makeHeaderBar() const {
    // Uses the scale at call time, so bars made before detectUiScale use 1. apply does not
    // recolour a bar made here.
    const ScreenMetrics m = screen_metrics(m_scale);
    auto *bar = new Container();
    auto *layout = new StackLayout();
    layout->setOrientation(LayoutOrientation::LeftToRight);
    bar->setLayout(layout);
    bar->setBackground(Color::fromARGB(color(ThemeRole::Bar)));
    bar->setPreferredHeight(m.H);
    bar->setHorizontalAlignment(HorizontalAlignment::Fill);
    return bar;
}

Container *Look::makeIconButton(const QString &iconPath, TapHandler **tap) const {
    const float H = screen_metrics(m_scale).H;
    auto *button = new Container();
    button->setLayout(new AbsoluteLayout());
    button->setPreferredSize(H, H);
    auto *image = new ImageView(button);
    // The icon takes 92% of H and is centred: H = 112 gives a side of 103.04 placed 4.48 from each
    // edge.
    image->setPreferredSize(0.92f * H, 0.92f * H);
    set_position(image, (H - 0.92f * H) / 2, (H - 0.92f * H) / 2);
    // No scaling: the picture is drawn at its own pixel size.
    image->setScalingMethod(ScalingMethod::None);
    image->setImageSource(QUrl::fromLocalFile(QDir(m_appDir).absoluteFilePath(iconPath)));
    // Parented to the button, so the handler goes away with it.
    auto *handler = new TapHandler(button);
    button->addGestureHandler(handler);
    if (tap) *tap = handler;
    return button;
}

Container *Look::makeMenuButton() {
    const float H = screen_metrics(m_scale).H;
    TapHandler *tap = nullptr;
    // Starts from an empty icon path, then sets the themed menu icon at 0.92 × 0.644 of H,
    // vertically centred: H = 112 gives 103.04 × 72.128 at y = 19.936.
    Container *button = makeIconButton(QString(), &tap);
    button->setObjectName(QStringLiteral("menu_button"));
    // Finds the single ImageView that makeIconButton created.
    auto *image = button->findChild<ImageView *>();
    image->setPreferredSize(0.92f * H, 0.644f * H);
    set_position(image, (H - 0.92f * H) / 2, (H - 0.644f * H) / 2);
    image->setImageSource(tabMenuIconUrl());
    // Kept so apply can swap the icon when the theme changes.
    m_menuIconViews.append(image);
    m_menuTaps.append(tap);
    return button;
}

void Look::registerPart(ThemedPart *part) {
    // Null and repeated parts are ignored, so each part applies once per apply.
    if (part && !m_parts.contains(part)) m_parts.append(part);
}

void Look::apply(ThemeSupport *support) const {
    // Sets the visual style, then the menu icons, then each part in registration order; every part
    // reads the theme from this Look.
    if (support) support->setVisualStyle(m_dark ? VisualStyle::Dark : VisualStyle::Bright);
    updateTabMenuIcons();
    for (ThemedPart *part : m_parts) part->applyLook(*this);
}

void Look::updateTabMenuIcons() const {
    const QUrl icon = tabMenuIconUrl();
    // Views already destroyed read null and are skipped.
    for (const QPointer<ImageView> &view : m_menuIconViews)
        if (view) view->setImageSource(icon);
}
