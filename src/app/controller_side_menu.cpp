// The side menu and the pages it opens that the controller's own slots reach: the sidebar's
// five entries, the account page, the interface page with the theme button, and the way back
// from every menu page (onCloseMenu).
#include "app/controller.h"

#include "chats/chat_list_controller.h"
#include "interface_page/interface_page.h"
#include "ui_kit/look.h"
#include "side_menu/side_menu.h"

#include <bb/cascades/container.h>
#include <bb/cascades/gestures.h>
#include <bb/cascades/tabbedpane.h>

void DuVezudOzoda::createMenuParts() {
    m_sideMenuPart = std::make_unique<SideMenu>(*this);
    m_interfacePart = std::make_unique<InterfacePage>(*this);
    connect(m_interfacePart.get(), &InterfacePage::themeChangeRequested, this, &DuVezudOzoda::applyTheme);
}

void DuVezudOzoda::connectMenuParts() {
    using bb::cascades::Tab;
    using bb::cascades::TapHandler;
    // The menu buttons of the login and chat list headers.
    for (const QPointer<TapHandler> &tap : m_look->menuButtonTaps())
        if (tap) connect(tap, &TapHandler::tapped, this, [this] { onOpenMenu(); });
    struct EntrySlot {
        SideMenu::Entry entry;
        void (DuVezudOzoda::*slot)();
    };
    const EntrySlot entries[] = {{SideMenu::Account, &DuVezudOzoda::onOpenAccount},
                                 {SideMenu::CheckUpdates, &DuVezudOzoda::onCheckUpdates},
                                 {SideMenu::Interface, &DuVezudOzoda::onOpenInterface},
                                 {SideMenu::Proxy, &DuVezudOzoda::onOpenProxy},
                                 {SideMenu::FilesCache, &DuVezudOzoda::onOpenFilesCache}};
    for (const EntrySlot &e : entries) {
        Tab *tab = m_sideMenuPart->tab(e.entry);
        if (!tab) continue;
        // A chosen entry closes the sidebar before its page shows.
        connect(tab, &Tab::triggered, this, [this, slot = e.slot] {
            m_sideMenuPart->close();
            (this->*slot)();
        });
    }
    if (TapHandler *back = m_sideMenuPart->accountPage().backTap())
        connect(back, &TapHandler::tapped, this, [this] { onCloseMenu(); });
    if (TapHandler *back = m_interfacePart->backTap())
        connect(back, &TapHandler::tapped, this, [this] { onCloseInterface(); });
}

void DuVezudOzoda::onOpenMenu() {
    appendLog(QStringLiteral("ui: menu"));
    stopVideoNotePlayback();
    if (!m_sideMenuPart->rootPane()) {
        onOpenAccount();
        return;
    }
    m_sideMenuPart->toggle();
}

void DuVezudOzoda::onOpenAccount() {
    appendLog(QStringLiteral("ui: account"));
    stopVideoNotePlayback();
    m_sideMenuPart->close();
    m_sideMenuPart->updateMenuMeHeader();
    showOnlyScreen(accountScreen);
}

void DuVezudOzoda::onCloseMenu() {
    appendLog(QStringLiteral("ui: close menu"));
    m_sideMenuPart->close();
    if (authorized && currentChatId() == 0) sortChatsModelByOrder();
    showMainScreenAfterMenu();
}

void DuVezudOzoda::onOpenInterface() {
    appendLog(QStringLiteral("ui: interface"));
    stopVideoNotePlayback();
    m_sideMenuPart->close();
    m_interfacePart->refresh();
    showOnlyScreen(interfaceScreen);
}

void DuVezudOzoda::onCloseInterface() {
    appendLog(QStringLiteral("ui: close interface"));
    onCloseMenu();
}
