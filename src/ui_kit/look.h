#pragma once
// The interface's look as one part of the controller: the theme of this run, the interface
// scale, the controls every screen's header shares (the header bar, icon buttons, the menu
// button) and the parts that draw with them. Applying the theme walks the registered parts in
// registration order, each applying its own look, so a new screen adds its steps by
// registering itself instead of editing one list of every screen's controls.
#include "ui_kit/theme.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

namespace bb::cascades {
class Container;
class ImageView;
class TapHandler;
class ThemeSupport;
}  // namespace bb::cascades

class Look;

// A part with controls of its own look (bars, titles, list properties).
class ThemedPart {
public:
    virtual void applyLook(const Look &look) = 0;

protected:
    ~ThemedPart() = default;
};

class Look {
public:
    Look(const QString &appDir, const QString &dataDir);

    bool darkTheme() const { return m_dark; }
    void setDarkTheme(bool dark) { m_dark = dark; }
    float uiScale() const { return m_scale; }
    // 32-bit ARGB colour of a role in this run's theme.
    unsigned color(ThemeRole role) const { return theme_color(role, m_dark); }

    // Reads "ui_theme.txt" of the data folder (dark when missing).
    void loadThemeSetting();
    // Chooses this run's interface scale (override, saved mode or display size), keeps and
    // returns it. `log` gets the lines for the in-memory log; `debug` adds the display's
    // densities on standard error.
    float detectUiScale(bool debug, const std::function<void(const QString &)> &log);

    QUrl tabMenuIconUrl() const;
    QUrl backIconUrl() const;

    // A header bar: a left-to-right row of the header height in the bar colour.
    bb::cascades::Container *makeHeaderBar() const;
    // A square button of the header height showing an icon (path relative to the program's
    // folder); *tap receives its tap handler when tap is given.
    bb::cascades::Container *makeIconButton(const QString &iconPath, bb::cascades::TapHandler **tap) const;
    // The menu button: its icon follows the theme and its tap is listed in menuButtonTaps().
    bb::cascades::Container *makeMenuButton();
    // Taps of the header bars' menu buttons; the sidebar connects to these.
    const QList<QPointer<bb::cascades::TapHandler>> &menuButtonTaps() const { return m_menuTaps; }

    // Parts applying their own look, in registration order; a part stays registered for its
    // life and must outlive the Look or never be applied after it is gone.
    void registerPart(ThemedPart *part);
    // Applies the theme: the toolkit's visual style (when a theme support is given), the menu
    // icons, then every registered part.
    void apply(bb::cascades::ThemeSupport *support) const;

private:
    void updateTabMenuIcons() const;

    QString m_appDir;
    QString m_dataDir;
    bool m_dark = true;
    float m_scale = 1.0f;
    QList<QPointer<bb::cascades::ImageView>> m_menuIconViews;
    QList<QPointer<bb::cascades::TapHandler>> m_menuTaps;
    QList<ThemedPart *> m_parts;
};
