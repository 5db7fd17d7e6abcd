// Members of DuVezudOzoda for the login and chat-list screens and the interface's look
// (theme, interface scale, menu icons). Included inside the class declaration; the bodies
// are in controller_login_screen.cpp and controller_look.cpp.
public:
bb::cascades::Label *loginTitleLabel = nullptr;
bb::cascades::Container *loginHeaderBar = nullptr;
bb::cascades::Container *chatListHeaderBar = nullptr;
// Image views showing the menu icon; re-sourced when the theme changes.
QList<QPointer<bb::cascades::ImageView>> menuIconViews;
// Taps of the header bars' buttons (menu and search); the sidebar and the search
// connect to these.
QList<QPointer<bb::cascades::TapHandler>> menuButtonTaps;
QPointer<bb::cascades::TapHandler> chatListSearchTap;

// Reads "ui_theme.txt" into darkTheme.
void loadThemeSetting();
// Pushes darkTheme into the visual style, the lists and the bars and labels that exist.
void applyTheme();
// The interface scale for this run (override, saved mode or display size).
float detectUiScale();
QUrl tabMenuIconUrl() const;
QUrl backIconUrl() const;
void updateTabMenuIcons();

private:
bb::cascades::Container *makeHeaderBar();
bb::cascades::Container *makeMenuButton();
bb::cascades::Container *makeIconButton(const QString &iconPath, bb::cascades::TapHandler **tap);
