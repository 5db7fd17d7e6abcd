#pragma once
// The side menu: the tabbed pane over the root page whose sidebar lists "Account", "Check
// updates", "Interface", "Proxy" and "Files cache", the account page it opens, and the own
// user both show. The controller keeps the own user record (the "me" event and "user" events
// about the own user); the menu reads it, fetches the own avatar and redraws the account page
// and the "Account" entry when the record changes.
#include "side_menu/account_page.h"
#include "side_menu/own_user.h"
#include "ui_kit/part_context.h"

#include <bb/cascades/container.h>
#include <bb/cascades/pane.h>
#include <bb/cascades/tabbedpane.h>

#include <QObject>
#include <QPointer>

#include <functional>

class Look;

class SideMenu : public QObject, public ThemedPart {
    Q_OBJECT
public:
    // The controller's own-user record, which the menu reads.
    struct Shared {
        const qint64 &ownUserId;
        const qint64 &ownPhotoFileId;
        const QString &ownName;
        const QString &ownUsername;
        const QString &ownPhone;
    };

    // The entries in sidebar order.
    enum Entry { Account, CheckUpdates, Interface, Proxy, FilesCache, EntryCount };

    SideMenu(PartContext &host, Look &look, Shared shared);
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

    OwnUser ownUser() const;
    void updateMenuMeHeader();
    void updateAccountTab();
    // The controller changed the own user record. `namedPhoto` is the avatar file the event
    // named (below 1 when none): its download starts unless its picture is already made.
    void ownUserChanged(qint64 namedPhoto = 0);

private:
    void fetchOwnPhoto(qint64 photoFileId);
    QString ownAvatarPath();

    PartContext &m_host;
    Look &m_look;
    Shared m_shared;
    AccountPage m_account;
    QPointer<bb::cascades::TabbedPane> m_rootPane;
    QPointer<bb::cascades::Tab> m_tabs[EntryCount];
};
