#pragma once
// The interface page: the saved scale mode ("Selected: ..."), the four mode buttons, the
// theme button and what the display reports. A mode takes effect at the next start; the
// theme switches at once and is saved for the next start.
#include "ui_kit/look.h"
#include "ui_kit/part_context.h"

#include <QObject>

#include <functional>

namespace bb::cascades {
class Button;
class Container;
class Label;
class TapHandler;
}  // namespace bb::cascades

class InterfacePage : public QObject, public ThemedPart {
    Q_OBJECT
public:
    // applyTheme recolours every screen for the look's current theme.
    InterfacePage(PartContext &host, Look &look, std::function<void()> applyTheme);

    bb::cascades::Container *screen() const { return interfaceScreen; }
    bb::cascades::TapHandler *backTap() const { return m_backTap; }

    // Both labels from the saved mode and the display (the page is being opened).
    void refresh();
    void updateInterfaceUiScaleLabel();
    QString formatInterfaceDisplayInfoText() const;
    void updateInterfaceDisplayInfoLabel();

    void applyLook(const Look &look) override;

    bb::cascades::Container *interfaceScreen = nullptr;
    bb::cascades::Container *interfaceHeaderBar = nullptr;
    bb::cascades::Label *interfaceHeaderTitle = nullptr;
    bb::cascades::Label *interfaceScaleTitle = nullptr;
    bb::cascades::Label *interfaceScaleSelectedLabel = nullptr;
    bb::cascades::Label *interfaceRestartLabel = nullptr;
    bb::cascades::Container *interfaceSeparator = nullptr;
    bb::cascades::Button *themeButton = nullptr;
    bb::cascades::Label *interfaceInfoLabel = nullptr;

public slots:
    void onInterfaceSetScaleMode(const QString &mode);
    void onInterfaceSetScaleAuto() { onInterfaceSetScaleMode(QStringLiteral("auto")); }
    void onInterfaceSetScaleSmall() { onInterfaceSetScaleMode(QStringLiteral("small")); }
    void onInterfaceSetScaleNormal() { onInterfaceSetScaleMode(QStringLiteral("normal")); }
    void onInterfaceSetScaleLarge() { onInterfaceSetScaleMode(QStringLiteral("large")); }
    void onToggleTheme();

private:
    PartContext &m_host;
    Look &m_look;
    std::function<void()> m_applyTheme;
    bb::cascades::TapHandler *m_backTap = nullptr;
};
