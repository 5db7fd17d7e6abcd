#pragma once
// The dark and light themes: the setting file "ui_theme.txt", the colour roles the screens
// share and the icons that exist in a dark and a light variant.
#include <QString>

// Dark for "dark", "1" or "true" (trimmed, any letter case); light for any other text.
bool theme_is_dark_from_text(const QString &text);
// Reads "ui_theme.txt" in the data folder; a missing or unreadable file gives dark.
bool load_theme_setting(const QString &dataDir);
// Replaces "ui_theme.txt" with "dark" or "bright" and a line feed, whole or not at all; false
// when it cannot be written (the earlier file stays; the theme of this run is not affected).
bool save_theme_setting(const QString &dataDir, bool dark);

enum class ThemeRole {
    Bar,
    Text,
    Subtle,
    Muted,
    Hint,
    Blue,
    Accent,
    Selection,
    Pinned,
    Panel,
    ReplyStrip,
    EditStrip,
    Lock,
    Separator,
    Page,  // the body of a page: the window's colour, as behind the lists
};
// 32-bit ARGB colour of a role in the dark or the light theme.
unsigned theme_color(ThemeRole role, bool dark);

// 32-bit ARGB colour that shows behind a list without a background of its own: the
// toolkit's window colour in the theme's visual style. Whatever is painted to blend into the
// list (the corners around a round video message) takes this colour.
unsigned list_background_color(bool dark);

enum class ThemeIcon { Menu, Attach, Microphone, JumpToBottom };
// Path of the icon's file relative to the application folder ("assets/osicons/...").
QString theme_icon_path(ThemeIcon icon, bool dark);
// The back icon, the same in both themes.
QString back_icon_path();
