/*
 * Turns a saved scale mode into a display name, rewrites the mode file atomically, resolves the
 * scale a mode gives on a display and composes the display report. A mode that
 * fixed_ui_scale_for_mode accepts gives a fixed scale, otherwise the automatic scale from the
 * pixel size applies.
 */
#include "interface_page/scale_setting.h"
#include "common/data_folder.h"

#include "ui_kit/ui_scale.h"

#include <QSaveFile>
#include <QStringList>

#include <algorithm>

// Names are matched after trimming and lower-casing; any other number becomes a custom scale, e.g.
// " 0.9 " gives "Custom (0.90)", while "huge" falls back to "Auto".
QString ui_scale_display_name(const QString &mode) {
    const QString m = mode.trimmed().toLower();
    if (m == QLatin1String("small")) return QStringLiteral("Small");
    if (m == QLatin1String("normal")) return QStringLiteral("Normal");
    if (m == QLatin1String("large")) return QStringLiteral("Large");
    if (m == QLatin1String("auto")) return QStringLiteral("Auto");
    bool ok = false;
    const double value = m.toDouble(&ok);
    if (ok) return QStringLiteral("Custom (%1)").arg(value, 0, 'f', 2);
    return QStringLiteral("Auto");
}

bool write_ui_scale_mode(const QString &dataDir, const QString &mode) {
    // Written whole beside the old file and renamed over it: a kill or a full disk leaves the
    // earlier mode, never an empty file.
    QSaveFile file(dataDir + QLatin1Char('/') + QLatin1String(corvid::data_folder::kScaleSetting));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return false;
    // The file holds the cleaned mode and a line feed, e.g. " Large" is written as "large\n".
    const QByteArray content = mode.trimmed().toLower().toUtf8() + '\n';
    // A short write on a full disk only shows at the flush; commit() would not notice it.
    if (file.write(content) != content.size() || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

float selected_ui_scale(const QString &mode, const DisplayFacts &facts) {
    float scale = 0;
    // A font scale below 1 is raised to 1 before the fixed lookup; when that lookup refuses the
    // mode, the automatic scale from the pixel size is used.
    if (fixed_ui_scale_for_mode(mode.trimmed().toLower(), float(std::max(1.0, facts.fontScale)), &scale)) return scale;
    return auto_ui_scale(facts.pixels);
}

namespace {
// A PPI estimate counts when it lies in 100..800.
bool plausible(double ppi) { return ppi >= 100 && ppi <= 800; }

// Averages two plausible estimates, else keeps the one that is plausible, e.g. 330 and 900 give
// 330; -1 when neither is, which plausible() then rejects.
double combined(double a, double b) {
    if (plausible(a) && plausible(b)) return (a + b) / 2;
    if (plausible(a)) return a;
    if (plausible(b)) return b;
    return -1;
}
}  // namespace

QString format_display_info_text(const DisplayFacts &facts, const QString &mode) {
    const int w = facts.pixels.width(), h = facts.pixels.height();
    const double pw = facts.millimetres.width(), ph = facts.millimetres.height();
    const double rx = facts.pixelsPerMetre.width(), ry = facts.pixelsPerMetre.height();
    QStringList lines;
    lines << QStringLiteral("Display: %1x%2 px").arg(w).arg(h);
    if (pw <= 0.1 || ph <= 0.1)
        lines << QStringLiteral("Physical: n/a");
    else
        lines << QStringLiteral("Physical: %1x%2 mm").arg(pw, 0, 'f', 1).arg(ph, 0, 'f', 1);

    // Density from size is pixels × 25.4 / mm, e.g. 720 px over 58.0 mm gives 315.3; from
    // resolution it is pixels per metre × 0.0254, e.g. 12992 gives 330.0. Values of 0.1 or less
    // count as not reported.
    const double ppiW = pw > 0.1 ? w * 25.4 / pw : -1, ppiH = ph > 0.1 ? h * 25.4 / ph : -1;
    const double resX = rx > 0.1 ? rx * 0.0254 : -1, resY = ry > 0.1 ? ry * 0.0254 : -1;
    const double fromMm = combined(ppiW, ppiH), fromPpm = combined(resX, resY);
    if (plausible(fromMm))
        lines << QStringLiteral("PPI: %1 (mm)").arg(fromMm, 0, 'f', 1);
    else if (plausible(fromPpm))
        lines << QStringLiteral("PPI: %1 (ppm)").arg(fromPpm, 0, 'f', 1);
    else
        lines << QStringLiteral("PPI: n/a");

    const double fontScale = std::max(1.0, facts.fontScale);
    // A point size is shown only inside 0.1..96 exclusive, so the default -1 prints just the
    // scale.
    if (facts.systemPt > 0.1 && facts.systemPt < 96)
        lines << QStringLiteral("Font: %1pt (x%2)").arg(facts.systemPt, 0, 'f', 1).arg(fontScale, 0, 'f', 2);
    else
        lines << QStringLiteral("Font: x%1").arg(fontScale, 0, 'f', 2);

    lines << QStringLiteral("Auto scale: %1").arg(double(auto_ui_scale(facts.pixels)), 0, 'f', 2);
    DisplayFacts withScale = facts;
    withScale.fontScale = fontScale;
    lines << QStringLiteral("Selected scale: %1").arg(double(selected_ui_scale(mode, withScale)), 0, 'f', 2);
    return lines.join(QLatin1Char('\n'));
}
