#pragma once
// The side menu: the tabbed pane over the root page whose sidebar lists "Account", "Check
// updates", "Interface", "Proxy" and "Files cache", the account page it opens, and the own
// user both show. The controller keeps the own user record (the "me" event and "user" events
// about the own user) and hands the menu a copy whenever it changes; the menu fetches the own
// avatar and redraws the account page and the "Account" entry. A lost login empties it.
#include "side_menu/account_page.h"
#include "side_menu/own_user.h"
#include "ui_kit/part_context.h"

#include <bb/cascades/container.h>
#include <bb/cascades/pane.h>
#include <bb/cascades/tabbedpane.h>

#include <QObject>
#include <QPointer>

class Look;

class SideMenu : public QObject, public ThemedPart {
    Q_OBJECT
public:
    // The entries in sidebar order.
    enum Entry { Account, CheckUpdates, Interface, Proxy, FilesCache, EntryCount };

    explicit SideMenu(PartContext &context);
    ~SideMenu() override;

    bb::cascades::Container *accountScreen() const { return m_account.screen(); }
    AccountPage &accountPage() { return m_account; }
    // Puts the root page under the tabbed pane with the five entries and returns the pane (the
    // application's scene). Called once, after the screens exist. `owner` keeps the pane until
    // a window takes it (the controller, which outlives every part's controls).
    bb::cascades::TabbedPane *buildPane(bb::cascades::Page *rootPage, QObject *owner);
    bb::cascades::TabbedPane *rootPane() const { return m_rootPane; }
    bb::cascades::Tab *tab(Entry entry) const;

    bool isOpen() const;
    // Toggles the sidebar: shown in full with a fresh "Account" entry, or hidden.
    void toggle();
    void close();

    void applyLook(const Look &look) override;

    const OwnUser &ownUser() const { return m_user; }
    void updateMenuMeHeader();
    void updateAccountTab();
    // The own user record changed. `namedPhoto` is the avatar file the event named (below 1
    // when none): its download starts unless its picture is already made.
    void setOwnUser(const OwnUser &user, qint64 namedPhoto = 0);

private:
    void ownUserChanged(qint64 namedPhoto = 0);
    void fetchOwnPhoto(qint64 photoFileId);
    QString ownAvatarPath();

    PartContext &m_host;
    Look &m_look;
    OwnUser m_user;
    AccountPage m_account;
    QPointer<bb::cascades::TabbedPane> m_rootPane;
    QPointer<bb::cascades::Tab> m_tabs[EntryCount];
};
