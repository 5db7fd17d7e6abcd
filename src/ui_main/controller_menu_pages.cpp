// The sidebar's entries and the menu pages. Each page belongs to its own part; until a part
// is built its slot only shows the page's (empty) screen, so every entry is reachable.
#include "controller.h"

#include <bb/cascades/container.h>

void DuVezudOzoda::showMainScreenAfterMenu() {
    showOnlyScreen(!authorized ? loginScreen : (currentChatId() == 0 ? chatListScreen : chatScreen));
}

void DuVezudOzoda::onOpenFilesCache() {
    appendLog(QStringLiteral("ui: files cache"));
    showOnlyScreen(filesCacheScreen);
}

void DuVezudOzoda::onCloseFilesCache() {
    appendLog(QStringLiteral("ui: close files cache"));
    onCloseMenu();
}
