/*
 * Builds the interface settings screen in code: a header bar with back button and title, then a
 * scroll view holding the scale title, the "Selected:" label, a fixed restart hint, four scale
 * mode buttons, a separator, the theme button and a multi-line display report. The constructor
 * creates every widget, colours them once through applyLook and registers the page with the look
 * as a themed part. refresh rereads the saved mode for both labels; a mode button writes the file,
 * refreshes and shows a toast, while the theme button flips the look, emits themeChangeRequested
 * and saves the choice.
 */
#include "interface_page/interface_page.h"

#include "interface_page/scale_setting.h"
#include "ui_kit/layout_helpers.h"
#include "ui_kit/theme.h"
#include "ui_kit/ui_scale.h"

#include <bb/cascades/button.h>
#include <bb/cascades/color.h>
#include <bb/cascades/container.h>
#include <bb/cascades/label.h>
#include <bb/cascades/layouts.h>
#include <bb/cascades/scrollview.h>
#include <bb/device/DisplayInfo>

using namespace bb::cascades;

namespace {
// Opaque mid grey in ARGB for the restart hint; applyLook never touches that label, so it keeps
// this colour in both themes.
constexpr unsigned kMidGrey = 0xFF808080;

// Names the theme in force, not the one a tap would switch to: dark gives "Theme: Dark".
QString themeButtonText(bool dark) { return dark ? QStringLiteral("Theme: Dark") : QStringLiteral("Theme: Light"); }

// Plain-text label created with parent as its container, its size a percentage of the normal font,
// e.g. 75 for three quarters.
Label *pageLabel(Container *parent, const char *name, float fontPercent) {
    auto *label = new Label(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(TextFormat::Plain);
    label->textStyle()->setFontSize(FontSize::PercentageValue);
    label->textStyle()->setFontSizeValue(fontPercent);
    return label;
}
}  // namespace

InterfacePage::InterfacePage(PartContext &context) : m_host(context), m_look(context.look()) {
    Look &look = m_look;
    // S is the interface scale: at S = 1.5 the padding 18 becomes 27 and the 105 percent title
    // 157.5 percent; the info label size and the separator margins are not scaled.
    const float S = look.uiScale();
    interfaceScreen = new Container();
    interfaceScreen->setObjectName(QStringLiteral("interface_screen"));
    interfaceScreen->setLayout(stack_layout(LayoutOrientation::TopToBottom));

    interfaceHeaderBar = look.makeHeaderBar();
    interfaceHeaderBar->setObjectName(QStringLiteral("interface_header"));
    // The icon button is given the address of m_backTap; backTap() later returns that member.
    Container *back = look.makeIconButton(back_icon_path(), &m_backTap);
    back->setObjectName(QStringLiteral("interface_back"));
    interfaceHeaderBar->add(back);
    interfaceHeaderTitle = new Label(interfaceHeaderBar);
    interfaceHeaderTitle->setObjectName(QStringLiteral("interface_title"));
    interfaceHeaderTitle->setTextFormat(TextFormat::Plain);
    interfaceHeaderTitle->setText(QStringLiteral("Interface"));
    interfaceHeaderTitle->setVerticalAlignment(VerticalAlignment::Center);
    set_quota(interfaceHeaderTitle, 1);
    interfaceScreen->add(interfaceHeaderBar);

    auto *scroll = new ScrollView();
    scroll->setObjectName(QStringLiteral("interface_scroll"));
    scroll->setHorizontalAlignment(HorizontalAlignment::Fill);
    scroll->setVerticalAlignment(VerticalAlignment::Fill);
    set_quota(scroll, 1);
    interfaceScreen->add(scroll);

    auto *content = new Container();
    content->setLayout(stack_layout(LayoutOrientation::TopToBottom));
    content->setHorizontalAlignment(HorizontalAlignment::Fill);
    content->setVerticalAlignment(VerticalAlignment::Fill);
    for (auto pad : {&Container::setLeftPadding, &Container::setRightPadding, &Container::setTopPadding,
                     &Container::setBottomPadding})
        (content->*pad)(18.0f * S);
    scroll->setContent(content);

    interfaceScaleTitle = pageLabel(content, "interface_scale_title", 105.0f * S);
    interfaceScaleTitle->setText(QStringLiteral("UI scale"));
    interfaceScaleTitle->textStyle()->setFontWeight(FontWeight::Bold);
    interfaceScaleSelectedLabel = pageLabel(content, "interface_scale_selected", 85.0f * S);
    interfaceRestartLabel = pageLabel(content, "interface_restart", 75.0f * S);
    interfaceRestartLabel->setText(QStringLiteral("Restart app to apply changes."));
    interfaceRestartLabel->textStyle()->setColor(Color::fromARGB(kMidGrey));

    // Each row pairs a button text and object name with the slot it triggers; every slot passes
    // one fixed lower-case mode to onInterfaceSetScaleMode.
    struct ModeButton {
        const char *text;
        const char *name;
        void (InterfacePage::*slot)();
    };
    const ModeButton buttons[] = {
        {"Auto", "interface_scale_auto", &InterfacePage::onInterfaceSetScaleAuto},
        {"Small", "interface_scale_small", &InterfacePage::onInterfaceSetScaleSmall},
        {"Normal", "interface_scale_normal", &InterfacePage::onInterfaceSetScaleNormal},
        {"Large", "interface_scale_large", &InterfacePage::onInterfaceSetScaleLarge},
    };
    for (const ModeButton &b : buttons) {
        auto *button = new Button(content);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setText(QString::fromLatin1(b.text));
        connect(button, &Button::clicked, this, b.slot);
    }

    // Pinning preferred, minimum and maximum height to 1 keeps the separator a one-pixel line; its
    // colour comes from applyLook.
    interfaceSeparator = new Container(content);
    interfaceSeparator->setObjectName(QStringLiteral("interface_separator"));
    interfaceSeparator->setHorizontalAlignment(HorizontalAlignment::Fill);
    interfaceSeparator->setPreferredHeight(1);
    interfaceSeparator->setMinHeight(1);
    interfaceSeparator->setMaxHeight(1);
    interfaceSeparator->setTopMargin(18);
    interfaceSeparator->setBottomMargin(18);

    themeButton = new Button(content);
    themeButton->setObjectName(QStringLiteral("theme_button"));
    themeButton->setHorizontalAlignment(HorizontalAlignment::Fill);
    connect(themeButton, &Button::clicked, this, &InterfacePage::onToggleTheme);

    interfaceInfoLabel = pageLabel(content, "interface_info", 70.0f);
    interfaceInfoLabel->setMultiline(true);
    interfaceInfoLabel->setTopMargin(18);

    // Colouring runs before registration so the page already shows the current theme, and the
    // theme button has its text, before any later recolouring.
    applyLook(look);
    look.registerPart(this);
}

// Both labels read the mode file afresh each time, so a mode just saved shows here although the
// scale in use changes only at the next start.
void InterfacePage::refresh() {
    updateInterfaceUiScaleLabel();
    updateInterfaceDisplayInfoLabel();
}

void InterfacePage::updateInterfaceUiScaleLabel() {
    if (!interfaceScaleSelectedLabel) return;
    interfaceScaleSelectedLabel->setText(
        QStringLiteral("Selected: %1").arg(ui_scale_display_name(read_ui_scale_mode(m_host.dataDir()))));
}

// Queries DisplayInfo on every call for pixel size, physical size and pixels per metre;
// systemFontScaleToPt8 returns the font scale and writes the point size into facts.systemPt. The
// saved mode is read again so the report matches the "Selected:" label.
QString InterfacePage::formatInterfaceDisplayInfoText() const {
    bb::device::DisplayInfo display;
    DisplayFacts facts;
    facts.pixels = display.pixelSize();
    facts.millimetres = display.physicalSize();
    facts.pixelsPerMetre = display.resolution();
    facts.fontScale = systemFontScaleToPt8(&facts.systemPt, nullptr, nullptr);
    return format_display_info_text(facts, read_ui_scale_mode(m_host.dataDir()));
}

void InterfacePage::updateInterfaceDisplayInfoLabel() {
    if (interfaceInfoLabel) interfaceInfoLabel->setText(formatInterfaceDisplayInfoText());
}

void InterfacePage::onInterfaceSetScaleMode(const QString &mode) {
    const QString m = mode.trimmed().toLower();
    // A file that cannot be written leaves the saved mode as it was; the labels show that.
    write_ui_scale_mode(m_host.dataDir(), m);
    refresh();
    // The toast names the requested mode through ui_scale_display_name, so "large" reads "Large".
    m_host.showToast(
        QStringLiteral("UI scale set to %1. Restart app to apply changes.").arg(ui_scale_display_name(mode)));
}

// The look is flipped before the signal so receivers recolouring screens read the new theme;
// saving follows, and the button text is set here from the new value.
void InterfacePage::onToggleTheme() {
    m_look.setDarkTheme(!m_look.darkTheme());
    emit themeChangeRequested();
    save_theme_setting(m_host.dataDir(), m_look.darkTheme());
    if (themeButton) themeButton->setText(themeButtonText(m_look.darkTheme()));
}

// Gives each themed widget its role colour; the restart hint keeps its fixed grey and the four
// mode buttons keep their default look.
void InterfacePage::applyLook(const Look &look) {
    const auto colour = [&look](ThemeRole role) { return Color::fromARGB(look.color(role)); };
    if (interfaceHeaderBar) interfaceHeaderBar->setBackground(colour(ThemeRole::Bar));
    if (interfaceHeaderTitle) interfaceHeaderTitle->textStyle()->setColor(colour(ThemeRole::Text));
    if (interfaceScaleTitle) interfaceScaleTitle->textStyle()->setColor(colour(ThemeRole::Text));
    if (interfaceScaleSelectedLabel) interfaceScaleSelectedLabel->textStyle()->setColor(colour(ThemeRole::Muted));
    if (interfaceSeparator) interfaceSeparator->setBackground(colour(ThemeRole::Separator));
    if (interfaceInfoLabel) interfaceInfoLabel->textStyle()->setColor(colour(ThemeRole::Hint));
    if (themeButton) themeButton->setText(themeButtonText(look.darkTheme()));
}
