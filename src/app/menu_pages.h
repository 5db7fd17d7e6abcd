#pragma once
// The side menu and the pages it opens: the sidebar's entries (account, update check,
// interface, proxy, files cache), the menu buttons of the headers, each page's way back, and
// the return to the main screens when a page closes. A page that opens over the chat ends the
// inline video note first (a stop already under way is left to finish). The test probe reaches
// the entries the sidebar does not show to it ("menu_slot", "openFilesCache").
#include <QObject>

class InterfaceParts;
class PartContext;

class MenuPages : public QObject {
    Q_OBJECT
public:
    // After the side menu's pane is built: its tabs are connected here.
    MenuPages(PartContext &context, InterfaceParts &parts);

    void openMenu();
    void closeMenu();
    void openAccount();
    void openInterface();
    void closeInterface();
    void openProxy();
    void closeProxy();
    void checkUpdates();
    void openFilesCache();
    void closeFilesCache();

    void stopVideoNotePlayback();

private:
    void connectEntries();
    void registerProbeCommands();

    PartContext &m_context;
    InterfaceParts &m_parts;
};
