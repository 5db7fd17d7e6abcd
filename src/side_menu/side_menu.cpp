/*
 * Builds the tabbed pane whose sidebar holds the five menu entries, and keeps the "Account" entry
 * and the account page in step with the own user record. Each change of that record (setOwnUser, a
 * login reset, or the arrival of the own avatar file) runs ownUserChanged. That call requests the
 * avatar, refills the account page and refreshes the entry's title and icon. The entries are held
 * through QPointer, so tab() gives null before buildPane runs or once the pane has deleted them.
 */
#include "side_menu/side_menu.h"

#include "ui_kit/file_transfers.h"

#include "ui_kit/image_utils.h"
#include "ui_kit/theme.h"
#include "ui_kit/ui_scale.h"
#include "ui_kit/look.h"
#include "ui_kit/value_maps.h"

#include <bb/cascades/pane.h>
#include <bb/cascades/tabbedpane.h>

#include <QDir>

using namespace bb::cascades;

namespace {
// Indexed by Entry, so this order must match the enum's.
const char *const kEntryTitles[] = {"Account", "Check updates", "Interface", "Proxy", "Files cache"};
}  // namespace

SideMenu::SideMenu(PartContext &context) : m_host(context), m_look(context.look()), m_account(m_look) {
    // The own picture replaces the placeholder as soon as it arrives.
    connect(&m_host.files(), &FileTransfers::avatarArrived, this, [this](qint64 fileId) {
        // Only the file the current record names starts a refresh; downloads of other avatars are
        // ignored.
        if (fileId >= 1 && fileId == m_user.photoFileId) ownUserChanged();
    });
    // A lost login has no own user; the menu shows that at once.
    m_host.registerLoginResetHandler([this](bool) {
        m_user = OwnUser();
        ownUserChanged();
    });
    m_look.registerPart(this);
}

void SideMenu::applyLook(const Look &) {
    // The pane draws its sidebar in the visual style of the moment it redraws it; setting an
    // entry's picture again makes it redraw now.
    if (Tab *entry = tab(Account)) entry->setImageSource(entry->imageSource());
}

SideMenu::~SideMenu() = default;

TabbedPane *SideMenu::buildPane(Page *rootPage, QObject *owner) {
    // A second call returns the pane already built and ignores its arguments.
    if (m_rootPane) return m_rootPane;
    m_rootPane = new TabbedPane(owner);
    m_rootPane->setObjectName(QStringLiteral("root_pane"));
    m_rootPane->setActivePane(rootPage);
    // The open menu leaves the header bar uncovered: its menu button closes the menu again.
    const ScreenMetrics metrics = screen_metrics(m_look.uiScale());
    m_rootPane->setSidebarTopInset(metrics.H);
    // Its entries grow and shrink with the interface, as the header bars do.
    m_rootPane->setSidebarScale(metrics.s);
    const QUrl icon = QUrl::fromLocalFile(
        QDir(m_host.appDir()).absoluteFilePath(QStringLiteral("assets/osicons/ic_overflow_more.png")));
    for (int i = 0; i < EntryCount; ++i) {
        auto *entry = new Tab();
        entry->setObjectName(QStringLiteral("sidebar_entry_%1").arg(i));
        entry->setTitle(QString::fromLatin1(kEntryTitles[i]));
        entry->setImageSource(icon);
        m_rootPane->add(entry);
        m_tabs[i] = entry;
        // The Account entry gets the user's title and icon as soon as it exists; the other entries
        // keep the overflow icon.
        if (i == Account) updateAccountTab();
    }
    return m_rootPane;
}

// An entry out of range, or one asked for before buildPane, gives null.
Tab *SideMenu::tab(Entry entry) const { return entry >= 0 && entry < EntryCount ? m_tabs[entry].data() : nullptr; }

bool SideMenu::isOpen() const { return m_rootPane && m_rootPane->sidebarState() != SidebarState::Hidden; }

void SideMenu::toggle() {
    if (!m_rootPane) return;
    if (m_rootPane->sidebarState() == SidebarState::Hidden) {
        // Refreshed just before the sidebar shows, so the entry reflects the record as it is now.
        updateAccountTab();
        m_rootPane->setSidebarState(SidebarState::VisibleFull);
    } else {
        m_rootPane->setSidebarState(SidebarState::Hidden);
    }
}

void SideMenu::close() {
    if (m_rootPane) m_rootPane->setSidebarState(SidebarState::Hidden);
}

void SideMenu::setOwnUser(const OwnUser &user, qint64 namedPhoto) {
    m_user = user;
    ownUserChanged(namedPhoto);
}

QString SideMenu::ownAvatarPath() { return m_host.files().avatarPath(m_user.photoFileId); }

void SideMenu::updateMenuMeHeader() { m_account.updateMenuMeHeader(ownUser(), ownAvatarPath()); }

void SideMenu::updateAccountTab() {
    Tab *entry = tab(Account);
    if (!entry) return;
    const OwnUser &user = m_user;
    QUrl icon = QUrl::fromLocalFile(
        QDir(m_host.appDir()).absoluteFilePath(QStringLiteral("assets/osicons/ic_overflow_more.png")));
    const QString avatar = ownAvatarPath();
    // Icon order: the downloaded avatar first; else, once the id is known, a 144-px square with
    // corner radius 24 in the user's colour; else the overflow icon. The overflow icon also stays
    // when the square cannot be made.
    if (!avatar.isEmpty()) {
        icon = QUrl::fromLocalFile(avatar);
    } else if (user.id >= 1) {
        const QString png =
            ensure_bubble_bg_png(144, 144, 24, placeholder_avatar_color(user.id, own_user_display_name(user)));
        if (!png.isEmpty()) icon = QUrl::fromLocalFile(png);
    }
    const QString title = account_tab_title(user);
    // Written only when they differ, so an unchanged record leaves the entry alone.
    if (entry->title() != title) entry->setTitle(title);
    if (entry->imageSource() != icon) entry->setImageSource(icon);
}

void SideMenu::ownUserChanged(qint64 namedPhoto) {
    // Requests the file the event named (0 when none was named), then redraws with whatever avatar
    // path is already at hand; when the own avatar arrives, avatarArrived runs this again.
    fetchOwnPhoto(namedPhoto);
    updateMenuMeHeader();
    updateAccountTab();
}

void SideMenu::fetchOwnPhoto(qint64 photoFileId) { m_host.files().wantAvatar(photoFileId); }
