/*
 * Turns the scale settings into numbers. It parses the environment override and the saved mode,
 * derives an automatic scale from the display's pixel size, and derives the small mode's scale
 * from the system font scale. It also computes the screen sizes that follow from a chosen scale.
 * The system font scale is read from a platform settings file through one process-wide cache,
 * which is refreshed at most once per second. The tests use the reset and read-count functions to
 * observe that cache.
 */
#include "ui_kit/ui_scale.h"

#include "ui_kit/data_file.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>

#include <corvid/platform/paths.h>

namespace {

// readAtMs 0 means never read, and systemPt -1 means no size is known. reads counts every attempt
// to open the file, successful or not.
struct FontScaleCache {
    qint64 readAtMs = 0;
    double systemPt = -1.0;
    float scale = 1.0f;
    int reads = 0;
};

// Function-local static, created on first use and shared by every caller in the process.
FontScaleCache &font_cache() {
    static FontScaleCache cache;
    return cache;
}

// The argument order is (value, low, high); callers always pass low below high.
template <typename T>
T clamp_to(T value, T low, T high) {
    return std::min(high, std::max(low, value));
}

}  // namespace

QString ui_scale_mode_from_text(const QString &text) {
    const QString mode = text.trimmed().toLower();
    if (mode == QLatin1String("auto") || mode == QLatin1String("small") || mode == QLatin1String("normal") ||
        mode == QLatin1String("large"))
        return mode;
    bool ok = false;
    // A number is kept exactly as written, for example " 0.8 " becomes "0.8". Numbers of 0.1 or
    // less pass this check too and are rejected later by fixed_ui_scale_for_mode. Text like "huge"
    // becomes "auto".
    mode.toFloat(&ok);
    return ok ? mode : QStringLiteral("auto");
}

QString read_ui_scale_mode(const QString &dataDir) {
    QFile file(dataFile(dataDir, corvid::data_folder::kScaleSetting));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return QStringLiteral("auto");
    return ui_scale_mode_from_text(QString::fromUtf8(file.readAll()));
}

bool ui_scale_override(const QString &text, float *scale, float *given) {
    // An empty environment variable counts as unset.
    if (text.isEmpty()) return false;
    bool ok = false;
    const float value = text.trimmed().toFloat(&ok);
    // The negated comparison also rejects NaN, which compares false with everything.
    if (!ok || !(value > 0.1f)) return false;
    if (given) *given = value;
    *scale = clamp_to(value, 0.35f, 2.0f);
    return true;
}

float auto_ui_scale(const QSize &displayPixels) {
    const int shortSide = std::min(displayPixels.width(), displayPixels.height());
    const int longSide = std::max(displayPixels.width(), displayPixels.height());
    float scale;
    // Example: 720x1280 has a short side of 720, giving 0.6, and the ratio 1.78 adds 0.08 for
    // 0.68. 768x1280 gives 0.75 + 0.08 = 0.83. 1440x1440 gives 1.0.
    if (shortSide >= 1440)
        scale = 1.0f;
    else if (shortSide >= 1080)
        scale = 0.9f;
    else if (shortSide >= 900)
        scale = 0.85f;
    else if (shortSide >= 768)
        scale = 0.75f;
    else
        scale = 0.6f;
    // shortSide > 0 avoids dividing by zero for an empty size, which keeps 0.6. Screens of 1080
    // and above never get the tall-screen step.
    if (shortSide > 0 && shortSide < 1080 && static_cast<double>(longSide) / shortSide >= 1.4 && scale < 0.9f)
        scale += 0.08f;
    return clamp_to(scale, 0.5f, 1.15f);
}

float small_ui_scale(float fontScale) {
    // Font scales below 1 count as 1, so the small mode never exceeds 0.6. A font scale of 1.5
    // gives 0.4, and 2.0 gives 0.3, clamped to 0.35.
    if (fontScale < 1.0f) fontScale = 1.0f;
    return clamp_to(0.6f / fontScale, 0.35f, 0.6f);
}

bool fixed_ui_scale_for_mode(const QString &mode, float fontScale, float *scale) {
    if (mode == QLatin1String("small")) {
        *scale = small_ui_scale(fontScale);
        return true;
    }
    if (mode == QLatin1String("normal")) {
        *scale = 1.0f;
        return true;
    }
    if (mode == QLatin1String("large")) {
        *scale = 1.15f;
        return true;
    }
    // "auto" and any other non-number fail here, so the caller falls back to the automatic scale.
    bool ok = false;
    const float value = mode.toFloat(&ok);
    if (!ok || !(value > 0.1f)) return false;
    *scale = clamp_to(value, 0.35f, 2.0f);
    return true;
}

float font_scale_from_settings_text(const QByteArray &text, double *systemPt) {
    *systemPt = -1.0;
    // Only the first occurrence of the key is used, wherever it appears in the text.
    static const QByteArray key("font_size:n:");
    const int at = text.indexOf(key);
    if (at < 0) return 1.0f;
    int end = at + key.size();
    const int digitsStart = end;
    while (end < text.size() && text.at(end) >= '0' && text.at(end) <= '9') ++end;
    // The key with no digits after it reads as no size, leaving systemPt at -1.
    if (end == digitsStart) return 1.0f;
    bool ok = false;
    const qint64 points = text.mid(digitsStart, end - digitsStart).toLongLong(&ok);
    // Zero, or a digit run too long for toLongLong, gives -1.
    const double size = (ok && points >= 1) ? static_cast<double>(points) : -1.0;
    *systemPt = size;
    // Sizes are relative to 8 points: 10 pt gives 1.25, and 2 pt gives 0.25, clamped to 0.5. 100
    // pt is reported in systemPt but gives a scale of 1.0.
    if (size > 0.1 && size < 96.0) return clamp_to(static_cast<float>(size * 0.125), 0.5f, 3.0f);
    return 1.0f;
}

float systemFontScaleToPt8(double *systemPt, int *fontH, int *base8H) {
    if (systemPt) *systemPt = -1.0;
    if (fontH) *fontH = -1;
    if (base8H) *base8H = -1;
    FontScaleCache &cache = font_cache();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // readAtMs >= 1 distinguishes a real reading from the initial state. A cache hit refreshes
    // only systemPt; fontH and base8H stay at -1.
    if (cache.readAtMs >= 1 && now - cache.readAtMs < 1000) {
        if (systemPt) *systemPt = cache.systemPt;
        return cache.scale;
    }
    // Stamped before the open, so a failed read is also served from the cache for the next second.
    cache.readAtMs = now;
    ++cache.reads;
    QFile file(corvid::platform::devicePath(QStringLiteral("/pps/services/font/settings")));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        cache.systemPt = -1.0;
        cache.scale = 1.0f;
        return cache.scale;
    }
    cache.scale = font_scale_from_settings_text(file.readAll(), &cache.systemPt);
    if (systemPt) *systemPt = cache.systemPt;
    return cache.scale;
}

// Restores the defaults, including reads = 0, so the next call reads the file again.
void resetSystemFontScaleCache() { font_cache() = FontScaleCache{}; }

int systemFontSettingsReads() { return font_cache().reads; }

// Example for S = 1: s = 1, H = 112, W = 720 and padding = 18 + (144 − 112)/2 = 34. For S = 0.5: H
// = 72 and W = 360, which is raised to 420. W uses the unclamped S, while H uses s.
ScreenMetrics screen_metrics(float S) {
    ScreenMetrics m{};
    m.S = S;
    m.s = clamp_to(S, 0.35f, 1.15f);
    m.H = std::max(72.0f, 112.0f * m.s);
    m.W = clamp_to(720.0f * S, 420.0f, 840.0f);
    // For s = 0.35: H = 72 and 6.3 + (50.4 − 72)/2 = −4.5, which max raises to 0.
    m.chatListBarLeftPadding = std::max(0.0f, 18.0f * m.s + (144.0f * m.s - m.H) / 2.0f);
    return m;
}
