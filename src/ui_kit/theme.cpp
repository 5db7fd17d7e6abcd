/*
 * Maps each colour role and icon to its value in the dark and the light theme, and stores the
 * theme choice in a setting file in the data folder. load_theme_setting reads that file and hands
 * its text to theme_is_dark_from_text. save_theme_setting replaces the file in a single step.
 * theme_color looks up a role's pair and returns one half of it. The Page role is not a fixed pair
 * but asks the toolkit through list_background_color at each call.
 */
#include "ui_kit/theme.h"

#include "common/data_folder.h"

#include <QFile>
#include <QSaveFile>

#include <bb/cascades/themesupport.h>

namespace {

// Starts with a slash so that it can be appended directly to a data folder path given without a
// trailing separator.
const QString kThemeFile = QLatin1Char('/') + QLatin1String(corvid::data_folder::kThemeSetting);

// Both halves are 0xAARRGGBB, so the top byte is alpha: Lock and Separator are translucent
// overlays, and every other fixed role is opaque.
struct RolePair {
    unsigned dark;
    unsigned light;
};

RolePair role_pair(ThemeRole role) {
    switch (role) {
        case ThemeRole::Bar:
            return {0xFF1C1C1Cu, 0xFFEDEDEDu};
        case ThemeRole::Text:
            return {0xFFFFFFFFu, 0xFF111111u};
        case ThemeRole::Subtle:
            return {0xFFCCCCCCu, 0xFF444444u};
        case ThemeRole::Muted:
            return {0xFFB0B0B0u, 0xFF444444u};
        case ThemeRole::Hint:
            return {0xFF808080u, 0xFF666666u};
        case ThemeRole::Blue:
            return {0xFF2B7CFFu, 0xFF2B7CFFu};
        case ThemeRole::Accent:
            return {0xFF4DA3FFu, 0xFF2B7CFFu};
        case ThemeRole::Selection:
            return {0xFF1C1C1Cu, 0xFF2B7CFFu};
        case ThemeRole::Pinned:
            return {0xFF2A2A2Au, 0xFFFFF8E1u};
        case ThemeRole::Panel:
            return {0xFF2A2A2Au, 0xFFF2F2F2u};
        case ThemeRole::ReplyStrip:
            return {0xFF7FBAFFu, 0xFF2B7CFFu};
        case ThemeRole::EditStrip:
            return {0xFF7BE39Au, 0xFF2EAF4Au};
        case ThemeRole::Lock:
            return {0xBB000000u, 0x22000000u};
        case ThemeRole::Separator:
            return {0x4DFFFFFFu, 0x33000000u};
        case ThemeRole::Page:
            // Read from the toolkit on every lookup rather than fixed, so Page stays equal to the
            // colour behind lists.
            return {list_background_color(true), list_background_color(false)};
    }
    // Reached only for a ThemeRole value outside the listed cases, for example an integer cast to
    // the enum; it gives opaque black in dark and opaque white in light.
    return {0xFF000000u, 0xFFFFFFFFu};
}

}  // namespace

unsigned list_background_color(bool dark) {
    using bb::cascades::VisualStyle;
    return bb::cascades::ThemeSupport::windowColorOf(dark ? VisualStyle::Dark : VisualStyle::Bright).rgba();
}

bool theme_is_dark_from_text(const QString &text) {
    const QString word = text.trimmed().toLower();
    // Empty text, "0", "false" and "bright" all give light; " Dark\n" gives dark after trimming
    // and lower-casing.
    return word == QLatin1String("dark") || word == QLatin1String("1") || word == QLatin1String("true");
}

bool load_theme_setting(const QString &dataDir) {
    QFile file(dataDir + kThemeFile);
    // A missing file means the theme was never saved, so a first run starts dark.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return true;
    return theme_is_dark_from_text(QString::fromUtf8(file.readAll()));
}

bool save_theme_setting(const QString &dataDir, bool dark) {
    // Written whole beside the old file and renamed over it: a kill or a full disk leaves the
    // earlier setting, never an empty file.
    QSaveFile file(dataDir + kThemeFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return false;
    // "bright" matches none of the dark words, so a saved light theme reads back as light.
    const QByteArray content = dark ? QByteArrayLiteral("dark\n") : QByteArrayLiteral("bright\n");
    // A short write on a full disk only shows at the flush; commit() would not notice it.
    if (file.write(content) != content.size() || !file.flush()) {
        // Discards the temporary file, so the commit never runs and the previous setting stays in
        // place.
        file.cancelWriting();
        return false;
    }
    // Performs the rename over the old file; a failed rename also returns false.
    return file.commit();
}

unsigned theme_color(ThemeRole role, bool dark) {
    const RolePair pair = role_pair(role);
    return dark ? pair.dark : pair.light;
}

QString theme_icon_path(ThemeIcon icon, bool dark) {
    // An icon outside the four cases leaves the name unset and yields only the folder prefix.
    const char *name = "";
    switch (icon) {
        case ThemeIcon::Menu:
            name = dark ? "scrolladex_scrolltab_grip_d.png" : "scrolladex_scrolltab_grip.png";
            break;
        case ThemeIcon::Attach:
            name = dark ? "ic_attach.png" : "ii_attachment.png";
            break;
        case ThemeIcon::Microphone:
            name = dark ? "ic_microphone_unmute.png" : "ii_microphone_unmute.png";
            break;
        case ThemeIcon::JumpToBottom:
            name = dark ? "ic_to_bottom.png" : "dropdown_arrow.png";
            break;
    }
    return QStringLiteral("assets/osicons/") + QString::fromLatin1(name);
}

QString back_icon_path() { return QStringLiteral("assets/osicons/ic_previous.png"); }
