// The sidebar's entries and the menu pages. Each page belongs to its own part; until a part
// is built its slot only shows the page's (empty) screen, so every entry is reachable.
#include "controller.h"

#include <bb/cascades/container.h>

void DuVezudOzoda::showMainScreenAfterMenu() {
    showOnlyScreen(!authorized ? loginScreen : (currentChatId() == 0 ? chatListScreen : chatScreen));
}

void DuVezudOzoda::onOpenMenu() { onOpenAccount(); }

void DuVezudOzoda::onCloseMenu() {
    appendLog(QStringLiteral("ui: close menu"));
    showMainScreenAfterMenu();
}

void DuVezudOzoda::onOpenAccount() {
    appendLog(QStringLiteral("ui: account"));
    showOnlyScreen(accountScreen);
}

void DuVezudOzoda::onOpenInterface() {
    appendLog(QStringLiteral("ui: interface"));
    showOnlyScreen(interfaceScreen);
}

void DuVezudOzoda::onCloseInterface() {
    appendLog(QStringLiteral("ui: close interface"));
    onCloseMenu();
}

