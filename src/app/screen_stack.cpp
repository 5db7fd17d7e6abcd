/*
 * Builds one root container. showOnly and visible consult only the screens added through add, so
 * controls added through addBelow are never hidden or reported by them.
 */
#include "app/screen_stack.h"

#include <bb/cascades/container.h>
#include <bb/cascades/layouts.h>
#include <bb/cascades/pane.h>

ScreenStack::ScreenStack() : m_root(new bb::cascades::Container()) { m_root->setObjectName(QStringLiteral("root")); }

bb::cascades::Container *ScreenStack::add(bb::cascades::Container *screen) {
    using namespace bb::cascades;
    // A space quota of 1 and fill alignment make a shown screen take all the room. Every screen
    // starts hidden until showOnly picks it.
    auto *props = new StackLayoutProperties();
    props->setSpaceQuota(1);
    screen->setLayoutProperties(props);
    screen->setHorizontalAlignment(HorizontalAlignment::Fill);
    screen->setVerticalAlignment(VerticalAlignment::Fill);
    screen->setVisible(false);
    m_root->add(screen);
    m_screens.append(screen);
    return screen;
}

void ScreenStack::addBelow(bb::cascades::Control *control) { m_root->add(control); }

void ScreenStack::showOnly(bb::cascades::Container *screen) {
    // Null entries are skipped. A screen that is not in the list makes every listed screen hidden.
    for (bb::cascades::Container *each : m_screens)
        if (each) each->setVisible(each == screen);
}

bb::cascades::Container *ScreenStack::visible() const {
    // If several screens are visible, the first one in add order is returned.
    for (bb::cascades::Container *screen : m_screens)
        if (screen && screen->isVisible()) return screen;
    return nullptr;
}

bb::cascades::Page *ScreenStack::makePage(QObject *pageOwner) {
    using namespace bb::cascades;
    auto *page = new Page(pageOwner);
    page->setObjectName(QStringLiteral("root_page"));
    page->setContent(m_root);
    page->setActionBarVisibility(ChromeVisibility::Hidden);
    return page;
}
