#pragma once
// The interface page: the saved scale mode ("Selected: ..."), the four mode buttons, the
// theme button and what the display reports. A mode takes effect at the next start; the
// theme switches at once (the controller recolours every screen on themeChangeRequested) and
// is saved for the next start.
#include "ui_kit/look.h"
#include "ui_kit/part_context.h"

#include <QObject>

namespace bb::cascades {
class Button;
class Container;
class Label;
class TapHandler;
}  // namespace bb::cascades

class InterfacePage : public QObject, public ThemedPart {
    Q_OBJECT
public:
    explicit InterfacePage(PartContext &context);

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

signals:
    // The look's theme changed: every screen is to be recoloured for it.
    void themeChangeRequested();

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
    bb::cascades::TapHandler *m_backTap = nullptr;
};
