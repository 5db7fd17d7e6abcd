/*
 * Wires the side menu's tabs, the headers' menu buttons and each page's back tap to open and close
 * methods. Each of these logs, closes the sidebar where needed and switches screens through the
 * part context. Opening paths end in showOnlyScreen, and closing paths end in closeMenu, which
 * returns to the main screen. The probe registrations hold this object through a QPointer, so a
 * request that arrives after destruction gets an error or does nothing instead of touching freed
 * memory.
 */
#include "app/menu_pages.h"

#include "app/interface_parts.h"
#include "chats/chat_list_controller.h"
#include "chats/chat_list_model.h"
#include "conversation/conversation_voice_video.h"
#include "files/files_cache_page.h"
#include "files/files_part.h"
#include "interface_page/interface_page.h"
#include "proxy/proxy_page.h"
#include "side_menu/side_menu.h"
#include "ui_kit/look.h"
#include "ui_kit/open_chat.h"
#include "ui_kit/part_context.h"
#include "updates/update_checker.h"

#include <bb/cascades/container.h>
#include <bb/cascades/gestures.h>
#include <bb/cascades/tabbedpane.h>
#include <corvid/probe/probe.h>
#include <corvid/probe/probe_registry.h>

#include <QPointer>

MenuPages::MenuPages(PartContext &context, InterfaceParts &parts)
    : QObject(nullptr), m_context(context), m_parts(parts) {
    // The proxy page's back tap and the files cache page's close request both return through their
    // close methods to closeMenu.
    connect(m_parts.proxy().backTap(), &bb::cascades::TapHandler::tapped, this, [this] { closeProxy(); });
    connect(&m_parts.files().filesCachePage(), &FilesCachePage::closeRequested, this, &MenuPages::closeFilesCache);
    connectEntries();
    registerProbeCommands();
}

void MenuPages::connectEntries() {
    using bb::cascades::Tab;
    using bb::cascades::TapHandler;
    // The menu buttons of the login and chat list headers.
    for (const QPointer<TapHandler> &tap : m_context.look().menuButtonTaps())
        if (tap) connect(tap, &TapHandler::tapped, this, [this] { openMenu(); });
    // The header stays uncovered by the open sidebar: its search button, a tap outside the
    // entries, closes the sidebar as it opens the search.
    if (TapHandler *search = m_parts.chatList().searchTap())
        connect(search, &TapHandler::tapped, this, [this] { m_parts.sideMenu().close(); });
    // Pairs a sidebar entry with the member function its tab triggers, so the loop below wires all
    // five entries the same way.
    struct EntryAction {
        SideMenu::Entry entry;
        void (MenuPages::*action)();
    };
    const EntryAction entries[] = {{SideMenu::Account, &MenuPages::openAccount},
                                   {SideMenu::CheckUpdates, &MenuPages::checkUpdates},
                                   {SideMenu::Interface, &MenuPages::openInterface},
                                   {SideMenu::Proxy, &MenuPages::openProxy},
                                   {SideMenu::FilesCache, &MenuPages::openFilesCache}};
    SideMenu &menu = m_parts.sideMenu();
    for (const EntryAction &e : entries) {
        Tab *tab = menu.tab(e.entry);
        // An entry whose tab the menu does not provide is left unwired.
        if (!tab) continue;
        // A chosen entry closes the sidebar before its page shows.
        connect(tab, &Tab::triggered, this, [this, &menu, action = e.action] {
            menu.close();
            (this->*action)();
        });
    }
    if (TapHandler *back = menu.accountPage().backTap())
        connect(back, &TapHandler::tapped, this, [this] { closeMenu(); });
    if (TapHandler *back = m_parts.interfacePage().backTap())
        connect(back, &TapHandler::tapped, this, [this] { closeInterface(); });
}

void MenuPages::registerProbeCommands() {
    // The sidebar's entries, by the controller's slot names, for tests.
    QPointer<MenuPages> self(this);
    // Only three slot names are accepted. Any other slot gets an error reply naming it, and after
    // this object is gone every request gets "no controller".
    corvid::probe::registerCommand(QStringLiteral("menu_slot"), [self](const QJsonObject &request) {
        if (!self) return corvid::probe::errorReply(QStringLiteral("no controller"));
        const QString slot = request.value(QStringLiteral("slot")).toString();
        if (slot == QLatin1String("onOpenProxy")) {
            self->openProxy();
        } else if (slot == QLatin1String("onCloseProxy")) {
            self->closeProxy();
        } else if (slot == QLatin1String("onCheckUpdates")) {
            self->checkUpdates();
        } else {
            return corvid::probe::errorReply(QStringLiteral("unknown menu slot: %1").arg(slot));
        }
        return corvid::probe::okReply(QJsonObject{});
    });
    // Until the side menu offers the page, a test opens it as the menu entry would.
    corvid::probe::registerSignal(QStringLiteral("openFilesCache"), [self](const QJsonObject &) {
        if (self) self->openFilesCache();
    });
}

void MenuPages::openMenu() {
    m_context.appendLog(QStringLiteral("ui: menu"));
    stopVideoNotePlayback();
    // Without a sidebar pane, the menu button opens the account screen directly instead of
    // toggling the sidebar.
    if (!m_parts.sideMenu().rootPane()) {
        openAccount();
        return;
    }
    m_parts.sideMenu().toggle();
}

void MenuPages::openAccount() {
    m_context.appendLog(QStringLiteral("ui: account"));
    stopVideoNotePlayback();
    SideMenu &menu = m_parts.sideMenu();
    // The account page replaces the sidebar as a full screen, so the sidebar is closed and its
    // own-user header refreshed before the screen is shown.
    menu.close();
    menu.updateMenuMeHeader();
    m_context.showOnlyScreen(menu.accountScreen());
}

void MenuPages::closeMenu() {
    m_context.appendLog(QStringLiteral("ui: close menu"));
    m_parts.sideMenu().close();
    // The chat list is re-sorted by order only when logged in and no chat is open (currentChatId
    // 0).
    if (m_context.isAuthorized() && m_context.openChat().currentChatId == 0)
        m_parts.chatList().model()->sortChatsModelByOrder();
    m_context.showMainScreen();
}

void MenuPages::openInterface() {
    m_context.appendLog(QStringLiteral("ui: interface"));
    stopVideoNotePlayback();
    m_parts.sideMenu().close();
    // The page is refreshed before it becomes the only visible screen.
    m_parts.interfacePage().refresh();
    m_context.showOnlyScreen(m_parts.interfacePage().screen());
}

void MenuPages::closeInterface() {
    m_context.appendLog(QStringLiteral("ui: close interface"));
    closeMenu();
}

void MenuPages::openProxy() {
    stopVideoNotePlayback();
    m_parts.proxy().openPage();
    m_context.showOnlyScreen(m_parts.proxy().screen());
}

void MenuPages::closeProxy() {
    m_parts.proxy().closePage();
    // The proxy screen is hidden explicitly, and only when it exists, before closeMenu switches to
    // the main screen.
    if (bb::cascades::Container *screen = m_parts.proxy().screen()) screen->setVisible(false);
    closeMenu();
}

void MenuPages::checkUpdates() {
    m_context.appendLog(QStringLiteral("ui: check updates"));
    // No screen change happens here. When this is reached from the sidebar, the tab's lambda has
    // already closed the sidebar.
    m_parts.updates().onCheckUpdates();
}

void MenuPages::openFilesCache() {
    m_context.appendLog(QStringLiteral("ui: files cache"));
    stopVideoNotePlayback();
    // The screen is made the only visible one first, and then the page prepares itself for
    // opening.
    m_context.showOnlyScreen(m_parts.files().filesCachePage().screen());
    m_parts.files().filesCachePage().prepareForOpen();
}

void MenuPages::closeFilesCache() {
    m_context.appendLog(QStringLiteral("ui: close files cache"));
    closeMenu();
}

// Every open path that covers the chat calls this before switching screens.
void MenuPages::stopVideoNotePlayback() { m_parts.voiceVideo().videoNotes().stopVideoNotePlayback(); }
